#pragma once

#include "sketch/SketchModel.h"

#include <QPointer>
#include <QTextEdit>

namespace corbelia {

class FileSketch;

// The field a note is typed in, laid over its page where the note's text
// begins. Every change of its text goes into the note at once; the field
// grows with the text, wrapping at the page's edge. Typing ends with
// Escape, with a press elsewhere, when the field loses the keys, or when
// the drawing changes as a whole: line breaks at the end are dropped, a
// note left blank goes, and the note and its typing are one undo step.
// Backspace or Delete in a blank note takes the note out at once. While it
// is typed in, the sketch's `finishTyping` ends it. Main thread only.
class NoteField : public QTextEdit {
    Q_OBJECT
public:
    NoteField(FileSketch* sketch, const SketchNote& note, QWidget* parent);
    ~NoteField() override;

    // Puts the note's text top-left at `origin` (the parent's points), in
    // letters of `fontSize` points, wrapping at `room` points from there.
    void place(const QPointF& origin, double room, double fontSize);
    // Ends the typing and keeps the text (a blank note goes).
    void finish();
    bool finished() const { return m_done; }

Q_SIGNALS:
    // The typing is over: the field has nothing more to do.
    void ended();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Puts the text into the note, or takes a blank note out.
    void keep();
    // Takes the note out at once, as one step when it had text before.
    void discard();
    void done();
    void fit();
    void styleBlocks();

    QPointer<FileSketch> m_sketch;
    QString m_id;
    QPointF m_origin;
    double m_room = 10000;
    double m_fontSize = 16;
    bool m_done = false;
};

} // namespace corbelia
