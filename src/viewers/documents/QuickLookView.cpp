/*
 * Runs a file through conversion and swaps between three children: the loading panel, the PDF view
 * and the unavailable panel. convert() clears what belonged to the previous result and starts the
 * conversion, whose signals lead to showMade or showUnavailable; both hide the loading panel and
 * emit settled. The find is attached only after the PDF state reports that it has loaded.
 */
#include "viewers/documents/QuickLookView.h"

#include "viewers/pdf/PDFKitView.h"
#include "viewers/pdf/PDFState.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/documents/QuickLookConversion.h"

namespace corbelia {

QuickLookView::QuickLookView(const QString& url, double version, QWidget* parent)
    : QWidget(parent)
    , m_url(url)
    , m_version(version)
{
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    m_conversion = new QuickLookConversion(this);
    connect(m_conversion, &QuickLookConversion::madeReady, this, &QuickLookView::showMade);
    connect(m_conversion, &QuickLookConversion::failed, this, &QuickLookView::showUnavailable);
    convert();
}

QuickLookView::~QuickLookView()
{
    detachFind();
    // The PDF view was given a raw pointer to m_state. Left to QWidget's destructor, it would be
    // deleted after that member is already gone.
    delete m_pdf;
}

void QuickLookView::update(const QString& url, double version)
{
    if (url == m_url && version == m_version) return;
    m_url = url;
    m_version = version;
    convert();
}

void QuickLookView::convert()
{
    detachFind();
    // An empty m_made keeps attachFind from attaching and makes a search still running for the old
    // PDF discard its matches.
    m_made.clear();
    m_found.clear();
    delete m_pdf;
    m_pdf = nullptr;
    delete m_unavailable;
    m_unavailable = nullptr;
    if (QuickLookConversion::converter().isEmpty()) {
        showUnavailable();
        return;
    }
    if (!m_loading) m_loading = new PreviewLoading(QStringLiteral("Loading preview…"), this);
    m_loading->setGeometry(rect());
    m_loading->show();
    m_conversion->start(m_url);
}

void QuickLookView::showMade(const QString& made)
{
    if (m_loading) m_loading->hide();
    // A conversion that outlasted the wait replaces the failure panel.
    delete m_unavailable;
    m_unavailable = nullptr;
    // Replacing the state frees the previous one, which relies on convert() having deleted the PDF
    // view that used it.
    m_state = std::make_unique<PDFState>();
    PDFKitView::Inputs inputs;
    inputs.url = made;
    inputs.state = m_state.get();
    inputs.version = m_version;
    m_pdf = new PDFKitView(inputs, this);
    m_pdf->setGeometry(pageFrame());
    m_pdf->show();
    m_made = made;
    connect(m_state.get(), &PDFState::loadedChanged, this, [this] {
        if (m_state && m_state->loaded()) attachFind();
    });
    // Covers a state that loaded before the connection above existed. Attaching twice does no
    // harm, as attachFind detaches the earlier token first.
    if (m_state->loaded()) attachFind();
    Q_EMIT settled();
}

QWidget* QuickLookView::noPreview(const QString& url, QWidget* parent)
{
    return new PreviewUnavailable(
        QStringLiteral("No preview for this format"),
        QStringLiteral("This format opens in its original app. Its original contents are preserved."), url, {},
        parent);
}

void QuickLookView::showUnavailable()
{
    if (m_loading) m_loading->hide();
    m_unavailable = noPreview(m_url, this);
    m_unavailable->setGeometry(rect());
    m_unavailable->show();
    Q_EMIT settled();
}

// May be called before a page exists: the column is kept and showMade applies it through
// pageFrame().
void QuickLookView::setColumn(std::optional<std::pair<int, int>> column)
{
    if (column == m_column) return;
    m_column = column;
    if (m_pdf) m_pdf->setGeometry(pageFrame());
}

QRect QuickLookView::pageFrame() const
{
    if (!m_column) return rect();
    return QRect(m_column->first, 0, m_column->second, height());
}

void QuickLookView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (QWidget* child : {m_loading, m_unavailable})
        if (child) child->setGeometry(rect());
    if (m_pdf) m_pdf->setGeometry(pageFrame());
    syncFindBar();
}

} // namespace corbelia
