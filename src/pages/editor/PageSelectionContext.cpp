/*
 * Publishes the text selected in one page view through a single callback shared by the
 * application. schedule starts a one-shot timer, and its timeout runs write, which turns the
 * selection into plain text and passes it on. An empty selection goes to withdraw instead, which
 * passes on nothing. A flag kept between calls records whether this view has text out, and
 * withdraw acts only when it does.
 */
#include "pages/editor/PageSelectionContext.h"

#include "pages/editor/PageTextView.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageTextBridge.h"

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
    // Starting a running timer restarts its delay, so dragging out a selection leads to one write
    // at the end.
    m_work.start();
}

void PageSelectionContext::write()
{
    m_work.stop();
    const QTextCursor c = m_view.textCursor();
    if (!c.hasSelection()) return withdraw();
    const int start = c.selectionStart();
    const int length = c.selectionEnd() - start;
    // Either case leaves what was published before as it stands. characterCount includes the
    // closing separator: for "abc" it is 4, so a selection may end at 3 at most.
    if (!m_view.hasFocus() || start + length > m_view.document()->characterCount() - 1) return;
    const QString text = plainText(start, std::min(length, longest)).trimmed();
    if (writer()) writer()(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    m_wrote = !text.isEmpty();
}

void PageSelectionContext::withdraw()
{
    m_work.stop();
    // Without this check, a view that published nothing would clear the text of another.
    if (!m_wrote) return;
    m_wrote = false;
    if (writer()) writer()(std::nullopt);
}

QString PageSelectionContext::plainText(int location, int length) const {
    const QTextDocument* doc = m_view.document();
    if (length < 1 || location < 0 || location + length > doc->characterCount()) return {};
    const AttributedText text = PageTextBridge::text(*doc, location, length);
    const QString& s = text.string();
    QString out;
    for (const AttributedText::Run& run : text.runs()) {
        const QString piece = s.mid(run.start, run.length);
        const std::optional<QString> label = stringAttribute(run.attributes, PageKey::mentionLabel);
        // Neighbouring chips with the same attributes can share one run: two characters labelled
        // "Ann" give "AnnAnn".
        if (run.attributes.contains(PageKey::mention) && label) {
            // A chip reads as its label, once for every chip character.
            out += label->repeated(std::max<qsizetype>(piece.count(objectReplacement), 1));
            continue;
        }
        if (const auto block = attachmentOf<PageBlockAttachment>(run.attributes, PageKey::attachment)) {
            if (block->kind() == PageBlockAttachment::Kind::table) out += PageDocument::text(block->currentNode());
            continue;
        }
        QString plain = piece;
        plain.remove(objectReplacement);
        out += plain;
    }
    out.replace(lineSeparator, u'\n');
    return out;
}

} // namespace corbelia
