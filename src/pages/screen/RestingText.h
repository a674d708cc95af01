#pragma once

#include <QObject>

class QTextEdit;
class QWidget;

namespace corbelia {

// The keyboard a page screen gives the words of a page as it opens, so that
// a screen reader starts in them, before the person has gone into them:
// until then the page behaves as it would with the keyboard nowhere, and
// Escape closes the page rather than first letting go of the text. Any key
// but Escape, a press in the text, or the keyboard leaving it (or coming
// into it by Tab or a click) ends the rest. Lives as a child of the text.
// Main thread.
class RestingText : public QObject {
    Q_OBJECT
public:
    // The keyboard rests in `text` from now (or as soon as it comes).
    static void begin(QTextEdit* text);
    // Whether `widget` is such a text, still at rest.
    static bool rests(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit RestingText(QTextEdit* text);
    void end();

    QTextEdit* m_text;
    bool m_over = false;
};

} // namespace corbelia
