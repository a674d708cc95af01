#include "sketch/NoteField.h"

#include "sketch/FileSketch.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace corbelia {

NoteField::NoteField(FileSketch* sketch, const SketchNote& note, QWidget* parent)
    : QTextEdit(parent)
    , m_sketch(sketch)
    , m_id(note.id)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Its menu would cover the page it is written on.
    setContextMenuPolicy(Qt::NoContextMenu);
    setTabChangesFocus(false);
    document()->setDocumentMargin(0);
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    // The lines wrap at the page's edge, beyond the field, which is only as
    // wide as its text: the text never scrolls sideways inside it.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value != 0) horizontalScrollBar()->setValue(0);
    });
    QPalette colours = palette();
    colours.setColor(QPalette::Text, sketchColor(note.color));
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    setPlainText(note.text);
    moveCursor(QTextCursor::End);
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (m_done) return;
        if (m_sketch) m_sketch->updateNote(m_id, toPlainText(), std::nullopt, std::nullopt);
        fit();
    });
    if (m_sketch) {
        m_sketch->setFinishTyping(this, [self = QPointer<NoteField>(this)] {
            if (self) self->finish();
        });
        // Another note taken up, the note undone away, or drawing ended.
        connect(m_sketch, &FileSketch::editingNoteChanged, this, [this] {
            if (m_sketch && m_sketch->editingNote() != m_id) finish();
        });
        connect(m_sketch, &FileSketch::activeChanged, this, [this] {
            if (m_sketch && !m_sketch->active()) finish();
        });
    }
}

NoteField::~NoteField()
{
    // Closed with its page: what was typed stays.
    if (!m_done) keep();
}

void NoteField::place(const QPointF& origin, double room, double fontSize)
{
    m_origin = origin;
    m_fontSize = std::max(fontSize, 1.0);
    // Never narrower than one letter, however near the edge it starts.
    m_room = std::max(room, m_fontSize);
    setFont(noteFont(m_fontSize));
    setLineWrapColumnOrWidth(int(std::floor(m_room)));
    styleBlocks();
    fit();
}

void NoteField::styleBlocks()
{
    // Lines 1.25 letters apart, as the note is drawn on the page; a new
    // line typed takes the format of the one it breaks.
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextBlockFormat lines;
    lines.setLineHeight(1.25 * m_fontSize, QTextBlockFormat::FixedHeight);
    const bool typing = m_done;
    m_done = true; // a change of layout is no change of text
    all.mergeBlockFormat(lines);
    m_done = typing;
}

void NoteField::fit()
{
    const double f = m_fontSize;
    // The first line stands where the finished note draws it: its baseline
    // 0.99 letters below the note's place. Laid out lines stand on whole
    // pixels, so the field takes the whole pixel nearest to that.
    double baseline = f;
    if (const QTextLayout* laid = document()->firstBlock().layout(); laid && laid->lineCount() > 0)
        baseline = laid->position().y() + laid->lineAt(0).y() + laid->lineAt(0).ascent();
    const QPoint corner(int(std::lround(m_origin.x())), int(std::lround(m_origin.y() + 0.99 * f - baseline)));
    const QSizeF used(document()->idealWidth(), document()->documentLayout()->documentSize().height());
    const QSize frame(int(std::ceil(std::max(0.6 * f, used.width() + 2))), int(std::ceil(std::max(used.height(), 1.25 * f))));
    setGeometry(QRect(corner, frame));
}

void NoteField::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    if (m_done) return;
    // A faint edge shows where the typing goes.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.12), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void NoteField::keyPressEvent(QKeyEvent* event)
{
    if (m_done) return event->ignore();
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (QWidget* host = parentWidget()) host->setFocus(Qt::OtherFocusReason);
        return finish();
    }
    const bool erases = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    if (erases && event->modifiers() == Qt::NoModifier && toPlainText().trimmed().isEmpty()) {
        event->accept();
        return discard();
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        // The editor turns a second line break into a change of the empty
        // line's format; a note's text is plain, so every Return breaks the line.
        event->accept();
        textCursor().insertText(QStringLiteral("\n"));
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void NoteField::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    // A menu or another window taking the keys for a while leaves the note
    // being typed; anything else on this window taking them ends it.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    QTimer::singleShot(0, this, [self = QPointer<NoteField>(this)] {
        if (self && !self->hasFocus()) self->finish();
    });
}

void NoteField::finish()
{
    if (m_done) return;
    keep();
    done();
}

void NoteField::keep()
{
    m_done = true;
    setReadOnly(true);
    document()->clearUndoRedoStacks();
    if (FileSketch* sketch = m_sketch) {
        sketch->dropFinishTyping(this);
        // Line breaks typed last are no part of the note.
        static const QRegularExpression trailing(QStringLiteral("\n+$"));
        QString text = toPlainText();
        text.remove(trailing);
        if (!text.trimmed().isEmpty()) sketch->updateNote(m_id, text, std::nullopt, std::nullopt);
        else sketch->deleteNote(m_id);
        sketch->commitNoteEdit();
        if (sketch->editingNote() == m_id) sketch->endNoteTyping();
    }
}

void NoteField::discard()
{
    if (m_done) return;
    m_done = true;
    setReadOnly(true);
    document()->clearUndoRedoStacks();
    if (QWidget* host = parentWidget()) host->setFocus(Qt::OtherFocusReason);
    if (FileSketch* sketch = m_sketch) {
        sketch->dropFinishTyping(this);
        sketch->deleteNote(m_id);
        sketch->commitNoteEdit();
        if (sketch->editingNote() == m_id) sketch->endNoteTyping();
    }
    done();
}

void NoteField::done()
{
    hide();
    Q_EMIT ended();
}

} // namespace corbelia
