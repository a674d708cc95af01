#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <optional>

class QScrollArea;
class QTextEdit;

namespace corbelia {

// Keeps the line that holds the caret of a text field in sight inside the
// scroll area around it, `margin` clear of the edges: on every change of
// the field's text or selection, and when the scrolled content changes
// size. Many changes within one turn of the event loop make one follow.
class CaretFollower : public QObject {
    Q_OBJECT
public:
    CaretFollower(QScrollArea* scroll, double margin);
    // Text fields inside the scroll area whose caret is followed.
    void watch(QTextEdit* field);
    void schedule();
    void follow();

    // A selection as a start and a length, in characters.
    struct Range {
        int location = -1; // -1: none seen yet
        int length = 0;
    };
    // Where to follow: an empty selection's caret; else its end while it
    // grows forward from where it started last time, its start otherwise.
    static int followed(Range selection, Range last);
    // The caret's line in the scrolled content: its rectangle and whether
    // it is the field's first or last line.
    struct Line {
        QRectF rect;
        bool first = false;
        bool last = false;
    };
    // The scroll offset that brings the line, grown by `margin` above and
    // below (and to the content's edge on the first and last line), into
    // `visible`; none when it is within half a point already.
    static std::optional<double> scrollTo(const Line& line, double contentHeight, const QRectF& visible,
                                          double margin);
    // The caret's line of `field` at `location`, in the field's coordinates;
    // none for an empty field.
    static std::optional<Line> caretLine(const QTextEdit* field, int location);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollArea* m_scroll;
    QPointer<QWidget> m_content;
    double m_margin;
    bool m_pending = false;
    Range m_last;
};

} // namespace corbelia
