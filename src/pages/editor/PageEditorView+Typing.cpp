/*
 * Decides what becomes of a text change before it is made, and runs the typing shortcuts
 * afterwards. shouldChangeText returns true to let an edit go ahead as asked, and false when the
 * page has no room for it or when it has already made an adjusted edit itself. Such a redirected
 * edit sets m_redirecting, changes the document in one edit block and ends in finishRedirect.
 * runInputTriggers takes the character before the caret and hands it to typingRules, which may
 * reformat text or record where a slash command or a mention starts.
 */
#include "pages/document/PageBlockAttachment.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/document/PageKeys.h"
#include "pages/tools/PageMentionPicker.h"
#include "pages/tools/PageSlashMenu.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"
#include "pages/editor/PageTypedShortcuts.h"
#include "pages/editor/PageUndoSteps.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace corbelia {

namespace {

bool isBreak(QChar c) {
    return c == QChar::ParagraphSeparator || c == u'\n';
}

// Text typed beside a table or a rule must not take over its kind, so the copy is rewritten as a
// plain paragraph at depth 0.
QTextBlockFormat plainFormat(const QTextBlockFormat& from) {
    QTextBlockFormat f = from;
    PageTextBridge::clearKeys(f);
    PageTextBridge::write(Attributes{{PageKey::block, QStringLiteral("p")}, {PageKey::depth, qint64(0)}}, f);
    return f;
}

} // namespace

// True for a rule, which is known by its paragraph's kind alone, and for a paragraph whose first
// character is an object replacement carrying a PageBlockAttachment. Another kind of attachment in
// first place does not count. `index` may be any position inside the paragraph, its closing break
// included.
bool PageEditorView::Coordinator::isBlockParagraph(int index, const QTextDocument& doc) {
    if (index < 0 || index >= doc.characterCount() - 1) return false;
    const QTextBlock b = doc.findBlock(index);
    if (PageStyle::block(b) == Block::hr) return true;
    auto it = b.begin();
    if (it.atEnd()) return false;
    const QTextFragment f = it.fragment();
    if (f.text().isEmpty() || f.text().at(0) != objectReplacement) return false;
    return std::dynamic_pointer_cast<PageBlockAttachment>(PageTextBridge::attachment(f.charFormat())) != nullptr;
}

// Last step of a redirected edit, called after endEditBlock. m_redirecting is cleared at the very
// end, so a shouldChangeText call set off by the notification or the caret move still passes
// straight through.
void PageEditorView::Coordinator::finishRedirect(int caret) {
    PageTextView* view = m_textView;
    view->didChangeText();
    QTextCursor at(view->document());
    at.setPosition(std::min(caret, view->document()->characterCount() - 1));
    view->setTextCursor(at);
    m_redirecting = false;
}

bool PageEditorView::Coordinator::shouldChangeText(int loc, int len, const QString& r) {
    PageTextView* view = m_textView;
    // While a redirected edit is under way its own changes are let through; otherwise they would
    // be redirected again.
    if (!view || m_redirecting) return true;
    // Typing between two saves adds little, so the last saved size stands
    // for the page's; what is typed costs at least a stored character each.
    if (r.size() > len && !roomFor(loc, len, r, m_lastSaved.size(), r.size())) return false;
    QTextDocument* doc = view->document();
    const int total = doc->characterCount();
    const bool breaks = r.contains(u'\n') || r.contains(QChar::ParagraphSeparator) || r.contains(objectReplacement);

    // Typed text stays out of tables, pictures, embeds and rules.
    if (len == 0 && !r.isEmpty() && r != u"\n" && !breaks) {
        const QTextBlock para = doc->findBlock(std::clamp(loc, 0, total - 1));
        const bool block = view->blockAttachment(para.position()) != nullptr;
        // A rule holds no character of its own: its paragraph has length 1, which is just the
        // closing break.
        const bool rule = !block && para.length() == 1 && PageStyle::block(para) == Block::hr;
        if (!block && !rule) return true;
        m_redirecting = true;
        QTextCursor c(doc);
        c.beginEditBlock();
        int caret = 0;
        QTextCharFormat typing;
        PageTextBridge::write(Attributes{{PageKey::block, QStringLiteral("p")}, {PageKey::depth, qint64(0)}}, typing);
        typing.setFont(PageStyle::font(Block::p, false, false, false, view->look()), QTextCharFormat::FontPropertiesAll);
        // `para` contains `loc`, so this holds when the caret stands exactly in front of the
        // attachment. With the block at 10 and "a" typed at 10, the break goes in at 10 and "a"
        // before it; the attachment ends up at 12 and the caret at 11.
        if (block && para.position() >= loc) {
            // Before the block: the block moves down into a paragraph of its own.
            const QTextBlockFormat own = para.blockFormat();
            c.setPosition(para.position());
            c.insertBlock(own);
            QTextCursor head(doc);
            head.setPosition(para.position());
            head.setBlockFormat(plainFormat(own));
            head.insertText(r, typing);
            caret = para.position() + int(r.size());
        } else {
            // After the block or the rule: a new paragraph below it.
            c.setPosition(block ? para.position() + 1 : para.position());
            // With the block at 10, the break goes in at 11, "a" lands at 12 and the caret at 13.
            // A rule has no character to step over, so there the break goes in at 10 and "a" lands
            // at 11.
            c.insertBlock(plainFormat(para.blockFormat()));
            c.insertText(r, typing);
            caret = c.position();
        }
        PageStyle::restyleAround(doc, para.position(), caret - para.position() + 1);
        c.endEditBlock();
        finishRedirect(caret);
        return false;
    }

    // A deletion never takes the line break that parts a block paragraph.
    if (len >= 1 && !breaks) {
        int start = loc;
        int length = len;
        bool skipNext = false;
        const bool atLineStart = loc == 0 || isBreak(doc->characterAt(loc - 1));
        // Holds back the last removed break when a block paragraph follows, since removing it
        // would join that block to the text before. Delete at the end of "abc" above a picture
        // (loc 3, len 1) shrinks to length 0 and removes nothing. A pure deletion from a line
        // start is exempt: it takes whole lines, so the block still begins its own paragraph.
        if (!(r.isEmpty() && atLineStart) && start + length < total && isBreak(doc->characterAt(start + length - 1)) &&
            isBlockParagraph(start + length, *doc)) {
            --length;
            skipNext = length == 0;
        }
        // The same at the front: a range that starts with the break closing a block paragraph
        // starts one later. Backspace just below a picture whose break is at 4 becomes start 5,
        // length 0, and the caret stays at 5.
        if (!skipNext && length >= 1 && isBreak(doc->characterAt(start)) && start >= 1 && isBlockParagraph(start, *doc)) {
            ++start;
            --length;
        }
        // Nothing had to be held back, so the ordinary edit can run.
        if (start == loc && length == len) return true;
        m_redirecting = true;
        QTextCursor c(doc);
        c.beginEditBlock();
        c.setPosition(start);
        c.setPosition(start + length, QTextCursor::KeepAnchor);
        // Inserting replaces the selection, and an empty `r` simply removes it.
        c.insertText(r, view->currentCharFormat());
        const int caret = c.position();
        // Paragraph keys live on the paragraph itself here, so the kept
        // paragraph keeps its kind without copying.
        PageStyle::restyleAround(doc, start, int(r.size()));
        c.endEditBlock();
        finishRedirect(caret);
        return false;
    }
    return true;
}

void PageEditorView::Coordinator::runInputTriggers() {
    PageTextView* view = m_textView;
    if (!view || m_external || m_inRules || view->undoSteps().echo()) return;
    // The rules below edit the text themselves, so this flag stops them from setting off another
    // round.
    m_inRules = true;
    const QTextDocument* doc = view->document();
    const int blocks = doc->blockCount();
    // A changed paragraph count is the sign that paragraphs were split, joined or removed, and
    // only then are depths looked at again. The count is read anew after each step that may edit,
    // so that the next run does not mistake these changes for new ones.
    if (blocks != m_seenBlocks && !view->typed().clampingDepths)
        view->typed().clampDepths(doc->findBlock(std::clamp(m_editedAt, 0, doc->characterCount() - 1)).position());
    m_seenBlocks = doc->blockCount();
    const int length = doc->characterCount() - 1;
    const int sel = view->textCursor().position();
    if (!view->typed().restoring && sel >= 1 && sel <= length) typingRules(view, sel - 1);
    m_seenBlocks = doc->blockCount();
    // Both run after typingRules, so a "/" or "@" recorded there is picked up in this same pass.
    view->slash().update();
    view->mentions().update();
    m_inRules = false;
}

void PageEditorView::Coordinator::typingRules(PageTextView* view, int p) {
    const QTextDocument* doc = view->document();
    const QChar c = doc->characterAt(p);
    // When a block shortcut applies, the text around `p` may have changed, so the remaining rules
    // are skipped. A backtick that completes no block shortcut goes on to the inline rule.
    if ((c == u' ' || c == u'-' || c == u'`') && view->typed().applyBlock()) return;
    if (c == u'*' || c == u'_' || c == u'~' || c == u'`') view->typed().applyInline();
    if (c == u' ' || isBreak(c)) view->typed().autolink(p);
    const bool first = p == 0;
    const QChar before = first ? QChar() : doc->characterAt(p - 1);
    // Keeps "and/or" and "name@host" from opening a menu, while "see /" and "(@" do open one.
    const auto opens = [&](QChar b) {
        return isBreak(b) || b == u' ' || b == u'(' || b == QChar(0x00A0);
    };
    if (c == u'/' && !view->notes && !view->slash().at && PageStyle::block(p, doc) != Block::code) {
        bool begins = first;
        if (!first) {
            const Attributes a = PageTextBridge::attributes(*doc, p - 1);
            // After a link only a new line opens the commands.
            begins = a.contains(PageKey::link) ? isBreak(before) : opens(before);
        }
        if (begins) view->slash().at = p;
    }
    // Unlike the slash commands, mentions also open in notes.
    if (c == u'@' && !view->mentions().at && !view->isCode(p) && (first || opens(before))) view->mentions().at = p;
}

} // namespace corbelia
