/*
 * Passes the view's selected text to a shared writer after a delay, and clears it when the
 * selection goes. Each schedule() restarts the wait, so a run of changes ends in one write(),
 * which reads the selection as it is then. m_wrote remembers whether there is a text to withdraw.
 */
#include "pages/PageSelectionContext.h"

#include "pages/PageTextView.h"

#include <QTextCursor>
#include <QTextDocument>

namespace corbelia {

PageSelectionContext::PageSelectionContext(PageTextView& view)
    : m_view(view)
{
    m_work.setSingleShot(true);
    m_work.setInterval(delayMs);
    QObject::connect(&m_work, &QTimer::timeout, &m_view, [this] { write(); });
}

std::function<void(const std::optional<QString>&)>& PageSelectionContext::writer()
{
    static std::function<void(const std::optional<QString>&)> write;
    return write;
}

void PageSelectionContext::schedule()
{
    m_work.start();
}

void PageSelectionContext::write()
{
    m_work.stop();
    const QTextCursor c = m_view.textCursor();
    if (!c.hasSelection()) return withdraw();
    const int start = c.selectionStart();
    const int length = c.selectionEnd() - start;
    // Without focus the last text stays in place: this returns without withdrawing it.
    if (!m_view.hasFocus() || start + length > m_view.document()->characterCount() - 1) return;
    const QString text = m_view.selectedPlainText(start, std::min(length, longest)).trimmed();
    if (writer()) writer()(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    m_wrote = !text.isEmpty();
}

void PageSelectionContext::withdraw()
{
    m_work.stop();
    if (!m_wrote) return;
    m_wrote = false;
    if (writer()) writer()(std::nullopt);
}

} // namespace corbelia
