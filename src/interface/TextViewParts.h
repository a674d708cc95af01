#pragma once

#include <QPlainTextEdit>
#include <QTextEdit>

namespace corbelia {

// The two rich text views share no base with the cursor calls, so each
// call picks the one at hand.
struct TextViewParts {
    QTextEdit* rich = nullptr;
    QPlainTextEdit* plain = nullptr;
    explicit TextViewParts(const QWidget* view)
        : rich(qobject_cast<QTextEdit*>(const_cast<QWidget*>(view)))
        , plain(rich ? nullptr : qobject_cast<QPlainTextEdit*>(const_cast<QWidget*>(view)))
    {
    }
    bool valid() const { return rich || plain; }
    QWidget* viewport() const { return rich ? rich->viewport() : plain->viewport(); }
    QTextCursor cursor() const { return rich ? rich->textCursor() : plain->textCursor(); }
    QRect cursorRect(const QTextCursor& c) const { return rich ? rich->cursorRect(c) : plain->cursorRect(c); }
    bool readOnly() const { return rich ? rich->isReadOnly() : plain->isReadOnly(); }
    int cursorWidth() const { return rich ? rich->cursorWidth() : plain->cursorWidth(); }
    void setCursorWidth(int w) const { rich ? rich->setCursorWidth(w) : plain->setCursorWidth(w); }
    QTextCharFormat typing() const { return rich ? rich->currentCharFormat() : plain->currentCharFormat(); }
    QTextDocument* document() const { return rich ? rich->document() : plain->document(); }
};

// A line edit or text view that takes typing (not read-only).
bool isEditableText(const QWidget* widget);

} // namespace corbelia
