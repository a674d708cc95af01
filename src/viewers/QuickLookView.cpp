/*
 * Shows a file as a PDF converted by LibreOffice, or a panel saying there is no preview. The
 * constructor and update() both go through convert(), which clears the previous result and starts
 * a process; its handlers then build the PDF view or call showUnavailable(). Either outcome ends
 * with settled(), which comes before convert() returns when no converter is found.
 */
#include "viewers/QuickLookView.h"

#include "viewers/PDFKitView.h"
#include "viewers/PDFState.h"
#include "viewers/PreviewUnavailable.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace corbelia {

QString QuickLookView::converter()
{
    QString program = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (program.isEmpty()) program = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    return program;
}

QuickLookView::QuickLookView(const QString& url, double version, QWidget* parent)
    : QWidget(parent)
    , m_url(url)
    , m_version(version)
{
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    convert();
}

QuickLookView::~QuickLookView()
{
    // Disconnected first, so that the kill can't run the finish handler on a view being destroyed.
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(2000);
    }
    detachFind();
    // The PDF view was given a raw pointer to m_state. Members are destroyed before QWidget
    // deletes its children, so the view has to go here, ahead of its state.
    delete m_pdf;
}

void QuickLookView::update(const QString& url, double version)
{
    // A change of either value converts again; the same pair keeps the view or the conversion
    // under way.
    if (url == m_url && version == m_version) return;
    m_url = url;
    m_version = version;
    convert();
}

void QuickLookView::convert()
{
    detachFind();
    m_made.clear();
    m_found.clear();
    delete m_pdf;
    m_pdf = nullptr;
    delete m_unavailable;
    m_unavailable = nullptr;
    // The finish handler reads m_folder and m_url when it runs, so a replaced process must not
    // reach it: it would look for its PDF under the new file's name and folder.
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
    }
    const QString program = converter();
    // Replacing the folder removes the previous one with its PDF, which is why the PDF view is
    // deleted above.
    m_folder = std::make_unique<QTemporaryDir>();
    if (program.isEmpty() || !m_folder->isValid()) {
        showUnavailable();
        return;
    }
    if (!m_loading) m_loading = new PreviewLoading(QStringLiteral("Loading preview…"), this);
    m_loading->setGeometry(rect());
    m_loading->show();
    auto* process = new QProcess(this);
    m_process = process;
    // A profile of its own, so a running office suite of the user's is
    // neither used nor disturbed.
    const QString profile = QUrl::fromLocalFile(m_folder->filePath(QStringLiteral("profile"))).toString();
    const QStringList arguments{QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                                QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                                m_folder->path(), m_url};
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        // The converter names its output after the input without its last suffix: "plan.v2.odt"
        // becomes "plan.v2.pdf".
        const QString made = QDir(m_folder->path()).filePath(QFileInfo(m_url).completeBaseName() + QStringLiteral(".pdf"));
        if (status != QProcess::NormalExit || code != 0 || !QFileInfo::exists(made)) {
            showUnavailable();
            return;
        }
        if (m_loading) m_loading->hide();
        m_state = std::make_unique<PDFState>();
        PDFKitView::Inputs inputs;
        inputs.url = made;
        inputs.state = m_state.get();
        inputs.version = m_version;
        m_pdf = new PDFKitView(inputs, this);
        m_pdf->setGeometry(rect());
        m_pdf->show();
        m_made = made;
        // The state may already be loaded by the time this is connected, so it is also checked
        // directly below.
        connect(m_state.get(), &PDFState::loadedChanged, this, [this] {
            if (m_state && m_state->loaded()) attachFind();
        });
        if (m_state->loaded()) attachFind();
        Q_EMIT settled();
    });
    // Only a failed start is handled here, since finished() never follows it. After a crash it
    // does, and handling both would show the panel twice.
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        process->deleteLater();
        showUnavailable();
    });
    process->start(program, arguments);
}

void QuickLookView::showUnavailable()
{
    if (m_loading) m_loading->hide();
    m_unavailable = new PreviewUnavailable(
        QStringLiteral("No preview for this format"),
        QStringLiteral("This format opens in its original app. Its original contents are preserved."), m_url, {},
        this);
    m_unavailable->setGeometry(rect());
    m_unavailable->show();
    Q_EMIT settled();
}

void QuickLookView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages these children, so each one that exists is stretched to the full area by
    // hand.
    for (QWidget* child : {m_loading, static_cast<QWidget*>(m_pdf), m_unavailable})
        if (child) child->setGeometry(rect());
    syncFindBar();
}

} // namespace corbelia
