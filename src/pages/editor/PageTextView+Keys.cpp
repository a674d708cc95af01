/*
 * Passes key presses to the key commands and switches character marks on or off. A key is handled
 * in full before finishEdits runs, so the follow-up work sees the finished result. A mark is a
 * boolean property of the character format, changed on the typing format when nothing is selected
 * and on the selected runs otherwise. Code paragraphs are left out in both cases.
 */
#include "pages/editor/PageKeyCommands.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"
#include "pages/tools/TextBubble.h"
#include "platform/ProbeTotals.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace corbelia {

namespace {

int prop(const QString& key) {
    return PageTextBridge::property(key);
}

} // namespace

void PageTextView::keyPressEvent(QKeyEvent* event) {
    const ProbeTotals::KeyHandling probed;
    // Raised just while the command runs; it is down again before finishEdits, which therefore
    // sees the key as over.
    m_inKey = true;
    m_keys->handle(event);
    m_inKey = false;
    finishEdits();
}

void PageTextView::toggleMark(const QString& key) {
    QTextCursor c = textCursor();
    const int p = prop(key);
    if (!c.hasSelection()) {
        if (block(c.position()) == Block::code) return;
        QTextCharFormat typing = currentCharFormat();
        if (typing.property(p).toBool())
            typing.clearProperty(p);
        else
            typing.setProperty(p, true);
        setCurrentCharFormat(typing);
        return;
    }
    const auto parts = nonCodeRanges(c.selectionStart(), c.selectionEnd() - c.selectionStart());
    if (parts.empty()) return;
    // The mark is removed when every selected run has it, and set on all of them otherwise. With
    // "one" marked in "one two", the first call marks both words and the second clears both.
    bool all = true;
    for (const auto& [from, length] : parts) {
        for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() < from + length;
             b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                // Ranges are half open. For a part from 5 with length 3, a run ending at 5 and a
                // run starting at 8 are both outside.
                if (f.position() + f.length() <= from || f.position() >= from + length) continue;
                if (!f.charFormat().property(p).toBool()) all = false;
            }
    }
    if (!shouldChangeText()) return;
    marking = true;
    QTextCursor w(document());
    w.beginEditBlock();
    for (const auto& [from, length] : parts) {
        rewriteRuns(from, length, [&](QTextCharFormat& format) {
            if (all)
                format.clearProperty(p);
            else
                format.setProperty(p, true);
            return true;
        });
    }
    PageStyle::restyle(document(), c.selectionStart(), c.selectionEnd() - c.selectionStart(), false, m_look);
    w.endEditBlock();
    didChangeText();
    // Lowered before onChange, so the listener does not run with the flag still up.
    marking = false;
    if (onChange) onChange();
    textBubble().selectionChanged();
}

} // namespace corbelia
