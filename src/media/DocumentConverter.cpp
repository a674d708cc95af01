#include "media/DocumentConverter.h"

#include "office/word/PackageCheck.h"
#include "platform/ConverterProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

namespace corbelia {

namespace {

// The office program's answer after it has set up a new profile: it asks to
// be started once more, which its launcher would otherwise do.
constexpr int restartCode = 81;
// How long a converter ended at its limit is given to be reaped.
constexpr int reapMs = 5'000;

QString profileOf(const DocumentConverter::Job& job)
{
    return job.folder + QStringLiteral("/.profile");
}

QString temporaryOf(const DocumentConverter::Job& job)
{
    return job.folder + QStringLiteral("/.tmp");
}

void prepareRun(QProcess& process, const DocumentConverter::Job& job, const QString& program)
{
    // Only the office program leaves such pipes in the system's temporary
    // folder, when it was killed with the whole application.
    ConverterProcess::removeDeadPipes();
    ConverterProcess::prepare(process, temporaryOf(job));
    QProcessEnvironment environment = process.processEnvironment();
    // What the launcher sets before it starts the office program.
    environment.insert(QStringLiteral("SAL_ENABLE_FILE_LOCKING"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    const QString profile = profileOf(job);
    process.setProgram(program);
    // The document is named by its absolute path, so that no file name is
    // ever read as one of the converter's options.
    process.setArguments({QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                          QStringLiteral("-env:UNO_SHARED_PACKAGES_CACHE=") +
                              QUrl::fromLocalFile(profile + QStringLiteral("/shared")).toString(),
                          QStringLiteral("--headless"), QStringLiteral("--convert-to"), job.format,
                          QStringLiteral("--outdir"), job.folder, QFileInfo(job.path).absoluteFilePath()});
}

// The profile is some megabytes and of no use after the run.
void removeRunFolders(const DocumentConverter::Job& job)
{
    QDir(profileOf(job)).removeRecursively();
    QDir(temporaryOf(job)).removeRecursively();
}

QString programOf(const DocumentConverter::Job& job)
{
    return job.program.isEmpty() ? DocumentConverter::program() : job.program;
}

std::optional<QString> madeBy(const DocumentConverter::Job& job, bool succeeded)
{
    const QFileInfo made(DocumentConverter::madeFile(job));
    // The converter ends well also when it could not read the document.
    if (!succeeded || !made.isFile() || made.size() == 0) return std::nullopt;
    return made.filePath();
}

} // namespace

QString DocumentConverter::program()
{
    QString launcher = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (launcher.isEmpty()) launcher = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    if (launcher.isEmpty()) return {};
    // The launcher is a script that starts a splash program, which starts
    // the office program as a child of its own: the death of the
    // application would reach the splash program only. The office program
    // itself lies beside the launcher's target.
    const QFileInfo target(QFileInfo(launcher).canonicalFilePath());
    const QFileInfo binary(target.dir().filePath(QStringLiteral("soffice.bin")));
    if (binary.isFile() && binary.isExecutable()) return binary.filePath();
    return launcher;
}

QString DocumentConverter::madeFile(const Job& job)
{
    const QString extension = job.format.section(u':', 0, 0);
    return QDir(job.folder).filePath(QFileInfo(job.path).completeBaseName() + u'.' + extension);
}

std::optional<QString> DocumentConverter::convertNow(const Job& job, int wait)
{
    if (PackageCheck::refuses(job.path)) return std::nullopt;
    const QString converter = programOf(job);
    if (converter.isEmpty() || !QDir().mkpath(job.folder)) return std::nullopt;
    const QDeadlineTimer deadline(std::min(wait, job.endMs));
    bool succeeded = false;
    for (int run = 0; run < 2; ++run) {
        QProcess process;
        prepareRun(process, job, converter);
        process.start();
        if (!process.waitForFinished(int(std::max<qint64>(0, deadline.remainingTime())))) {
            ConverterProcess::end(process);
            process.waitForFinished(reapMs);
            break;
        }
        const bool normal = process.exitStatus() == QProcess::NormalExit;
        if (normal && process.exitCode() == restartCode && run == 0) continue;
        succeeded = normal && process.exitCode() == 0;
        break;
    }
    removeRunFolders(job);
    return madeBy(job, succeeded);
}

DocumentConverter::DocumentConverter(Job job, QObject* parent)
    : QObject(parent)
    , m_job(std::move(job))
{
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        // Its end is told as a failure once the process has gone.
        if (m_process) ConverterProcess::end(*m_process);
    });
}

DocumentConverter::~DocumentConverter()
{
    end();
}

void DocumentConverter::start()
{
    if (m_state != State::idle) return;
    m_state = State::checking;
    // What our own readers refuse as hostile is never handed to the
    // converter: the package is measured on a worker first.
    QPointer<DocumentConverter> self(this);
    const QString path = m_job.path;
    QThreadPool::globalInstance()->start([self, path] {
        const bool hostile = PackageCheck::refuses(path);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, hostile] {
            if (!self || self->m_state != State::checking) return;
            if (hostile)
                self->finish(Outcome::failed);
            else
                self->launch();
        });
    });
}

void DocumentConverter::launch()
{
    m_state = State::converting;
    const QString converter = programOf(m_job);
    if (converter.isEmpty() || !QDir().mkpath(m_job.folder)) {
        // Told on the next turn, as a converter that fails to start is.
        QTimer::singleShot(0, this, [this] { finish(Outcome::notStarted); });
        return;
    }
    auto* process = new QProcess(this);
    m_process = process;
    prepareRun(*process, m_job, converter);
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        ran(process, code, status == QProcess::NormalExit);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || m_process != process) return;
        m_process = nullptr;
        process->deleteLater();
        removeRunFolders(m_job);
        finish(Outcome::notStarted);
    });
    process->start();
    // The limit holds for both runs of a new profile together.
    if (!m_limit.isActive()) m_limit.start(m_job.endMs);
}

void DocumentConverter::ran(QProcess* process, int code, bool normal)
{
    if (m_process != process) return;
    m_process = nullptr;
    process->deleteLater();
    if (normal && code == restartCode && !m_restarted) {
        m_restarted = true;
        launch();
        return;
    }
    removeRunFolders(m_job);
    const std::optional<QString> made = madeBy(m_job, normal && code == 0);
    m_made = made.value_or(QString());
    finish(made ? Outcome::made : Outcome::failed);
}

void DocumentConverter::finish(Outcome outcome)
{
    if (m_state != State::checking && m_state != State::converting) return;
    m_state = State::done;
    m_limit.stop();
    Q_EMIT finished(outcome);
}

void DocumentConverter::end()
{
    m_state = State::done;
    m_limit.stop();
    if (!m_process) return;
    QProcess* process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    // Ended at once with all its helpers, and reaped when it reports its
    // end: nothing here waits for it. It is handed to the application so
    // that it outlives this object until then.
    ConverterProcess::end(*process);
    process->setParent(QCoreApplication::instance());
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    if (process->state() == QProcess::NotRunning) process->deleteLater();
}

} // namespace corbelia
