#include "viewers/documents/QuickLookConversion.h"

#include "office/word/PackageCheck.h"
#include "platform/ConverterProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

namespace corbelia {

QString QuickLookConversion::converter()
{
    QString program = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (program.isEmpty()) program = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    return program;
}

QuickLookConversion::QuickLookConversion(QObject* parent, int limit)
    : QObject(parent)
    , m_limitMs(limit)
{
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, &QuickLookConversion::giveUp);
}

QuickLookConversion::~QuickLookConversion()
{
    stop();
}

void QuickLookConversion::stop()
{
    ++m_turn;
    m_checking = false;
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

void QuickLookConversion::start(const QString& path)
{
    stop();
    const quint64 turn = ++m_turn;
    m_checking = true;
    // What our own readers refuse as hostile is never handed to the
    // converter: the package is measured on a worker first.
    QPointer<QuickLookConversion> self(this);
    QThreadPool::globalInstance()->start([self, path, turn] {
        const bool hostile = PackageCheck::refuses(path);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, path, turn, hostile] {
            if (!self || self->m_turn != turn) return;
            self->m_checking = false;
            if (hostile)
                Q_EMIT self->failed();
            else
                self->launch(path);
        });
    });
}

void QuickLookConversion::launch(const QString& path)
{
    const QString program = converter();
    // The folder of the previous conversion goes only now, so that the PDF
    // it made stays readable while the next one is made.
    auto folder = std::make_unique<QTemporaryDir>();
    if (program.isEmpty() || !folder->isValid()) {
        // Told on the next turn, as a conversion that fails to start is.
        QTimer::singleShot(0, this, [this] { Q_EMIT failed(); });
        return;
    }
    auto* process = new QProcess(this);
    m_process = process;
    ConverterProcess::prepare(*process, folder->filePath(QStringLiteral("tmp")));
    const QString profile = QUrl::fromLocalFile(folder->filePath(QStringLiteral("profile"))).toString();
    const QString out = folder->path();
    const QStringList arguments{QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                                QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), out,
                                path};
    auto pending = std::make_shared<std::unique_ptr<QTemporaryDir>>(std::move(folder));
    connect(process, &QProcess::finished, this, [this, process, pending, path, out](int code, QProcess::ExitStatus status) {
        if (m_process != process) return;
        m_limit.stop();
        m_process = nullptr;
        process->deleteLater();
        const QString pdf = QDir(out).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".pdf"));
        if (status != QProcess::NormalExit || code != 0 || !QFileInfo::exists(pdf)) {
            Q_EMIT failed();
            return;
        }
        m_folder = std::move(*pending);
        m_made = pdf;
        Q_EMIT madeReady(pdf);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || m_process != process) return;
        m_limit.stop();
        m_process = nullptr;
        process->deleteLater();
        Q_EMIT failed();
    });
    process->start(program, arguments);
    // A file the converter cannot finish in time gets the failure panel;
    // the converter is ended with it.
    m_limit.start(m_limitMs);
}

void QuickLookConversion::giveUp()
{
    if (!m_process) return;
    stop();
    Q_EMIT failed();
}

} // namespace corbelia
