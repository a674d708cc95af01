/*
 * Turns a file into a PDF by running LibreOffice headless, and reports the outcome through
 * madeReady() or failed(). Each start() first stops the running conversion, then works in a fresh
 * temporary folder. That folder replaces m_folder only on success, so a failed attempt leaves the
 * earlier PDF and m_made as they were. The process handlers compare their own process with
 * m_process, which marks the one conversion still wanted.
 */
#include "viewers/QuickLookConversion.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace corbelia {

QString QuickLookConversion::converter()
{
    QString program = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (program.isEmpty()) program = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    return program;
}

QuickLookConversion::QuickLookConversion(QObject* parent)
    : QObject(parent)
{
}

QuickLookConversion::~QuickLookConversion()
{
    stop();
}

void QuickLookConversion::stop()
{
    // Disconnecting before the kill keeps a cancelled conversion from emitting failed(). The wait
    // can block the caller for up to two seconds.
    if (!m_process) return;
    QProcess* process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    process->kill();
    process->waitForFinished(2000);
    delete process;
}

void QuickLookConversion::start(const QString& path)
{
    stop();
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
    const QString profile = QUrl::fromLocalFile(folder->filePath(QStringLiteral("profile"))).toString();
    const QString out = folder->path();
    const QStringList arguments{QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                                QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), out,
                                path};
    // The finish handler's captures are const, so the folder sits behind a shared pointer from
    // which it can still be moved out.
    auto pending = std::make_shared<std::unique_ptr<QTemporaryDir>>(std::move(folder));
    connect(process, &QProcess::finished, this, [this, process, pending, path, out](int code, QProcess::ExitStatus status) {
        if (m_process != process) return;
        m_process = nullptr;
        process->deleteLater();
        // Only the last suffix is replaced: "plan.v2.docx" gives "plan.v2.pdf".
        const QString pdf = QDir(out).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".pdf"));
        if (status != QProcess::NormalExit || code != 0 || !QFileInfo::exists(pdf)) {
            Q_EMIT failed();
            return;
        }
        m_folder = std::move(*pending);
        m_made = pdf;
        Q_EMIT madeReady(pdf);
    });
    // QProcess emits no finished() when the program can't start; a crash does reach the finish
    // handler, so other errors are ignored here.
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || m_process != process) return;
        m_process = nullptr;
        process->deleteLater();
        Q_EMIT failed();
    });
    process->start(program, arguments);
}

} // namespace corbelia
