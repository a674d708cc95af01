#include "sketch/SketchPageView.h"

#include "sketch/FileSketch.h"
#include "sketch/NoteField.h"
#include "sketch/StrokeRenderer.h"

#include "interface/MenuCenter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <functional>

namespace corbelia {

namespace {

// Takes `opacity` from 1 to 0 over `ms`, painting the view again at each
// step, then runs `done`; a fade whose `turn` is no longer the `latest`
// (the picture or the ring was shown again meanwhile) changes nothing.
void fadeOut(QWidget* view, double& opacity, const int& latest, int turn, int ms,
             const std::function<void()>& done = {})
{
    auto* fade = new QVariantAnimation(view);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(ms);
    QObject::connect(fade, &QVariantAnimation::valueChanged, view,
                     [view, &opacity, &latest, turn](const QVariant& value) {
                         if (turn != latest) return;
                         opacity = value.toDouble();
                         view->update();
                     });
    QObject::connect(fade, &QVariantAnimation::finished, view, [view, &opacity, &latest, turn, done] {
        if (turn != latest) return;
        opacity = 0;
        if (done) done();
        view->update();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

SketchPageView::SketchPageView(FileSketch* sketch, int page, QWidget* parent)
    : QWidget(parent)
    , m_sketch(sketch)
    , m_page(page)
{
    // Clicks and the wheel reach the page view below unless ink is taken.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // The cursor follows the pointer with no button held: the open hand over
    // a note, the ring or the text beam elsewhere.
    setMouseTracking(true);
    // And so does a pen hovering above it.
    setAttribute(Qt::WA_TabletTracking);
    watchHost();
    if (m_sketch) {
        connect(m_sketch, &FileSketch::activeChanged, this, &SketchPageView::syncInput);
        connect(m_sketch, &FileSketch::kitChanged, this, &SketchPageView::syncInput);
        connect(m_sketch, &FileSketch::textToolChanged, this, &SketchPageView::syncInput);
        connect(m_sketch, &FileSketch::revisionChanged, this, [this] {
            // A change on other pages leaves this page's pictures as they are.
            const std::optional<QSet<int>>& pages = m_sketch->changedPages();
            if (pages && !pages->contains(m_page)) return update();
            reload();
        });
    }
}

void SketchPageView::setPageSize(const QSizeF& size, int quarterTurns)
{
    quarterTurns = (quarterTurns % 4 + 4) % 4;
    if (size == m_pageSize && quarterTurns == m_turns) return;
    m_pageSize = size;
    m_turns = quarterTurns;
    syncInput();
    m_scaleSeen = drawingScale();
    reload();
}

double SketchPageView::drawingScale() const
{
    return m_pageSize.width() > 0 ? width() / m_pageSize.width() : 1;
}

bool SketchPageView::takesInk() const
{
    return m_sketch && m_sketch->active() && m_pageSize.width() > 0 && m_pageSize.height() > 0;
}

void SketchPageView::updateCursor(const QPointF& at)
{
    if (!takesInk() || !rect().contains(at.toPoint())) return setCursor(Qt::ArrowCursor);
    // A note can be picked up and moved, or clicked to be typed in again.
    if (m_noteDrag) return setCursor(m_noteDrag->moved ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    if (noteAt(at)) return setCursor(Qt::OpenHandCursor);
    if (m_sketch->textTool()) return setCursor(Qt::IBeamCursor);
    setCursor(ringCursor());
}

void SketchPageView::syncInput()
{
    setAttribute(Qt::WA_TransparentForMouseEvents, !takesInk());
    updateCursor(mapFromGlobal(QCursor::pos()));
    if (!takesInk() && m_gesture) {
        m_gesture.reset();
        m_liveInk.reset();
        StrokeRenderer::clearLiveTail();
        QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, m_compressed);
        reload();
    }
}

void SketchPageView::mousePressEvent(QMouseEvent* event)
{
    // A right click, or a Control click, on a note opens its menu.
    if (takesInk() && (event->button() == Qt::RightButton ||
                       (event->button() == Qt::LeftButton && event->modifiers() & Qt::ControlModifier)))
        if (const std::optional<SketchNote> note = noteAt(event->position())) return openNoteMenu(*note, event->position());
    if (!takesInk() || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // A press on a note takes the note, whatever the tool.
    if (const std::optional<SketchNote> note = noteAt(event->position())) {
        endNote();
        m_sketch->finishTyping();
        const double scale = drawingScale();
        m_noteDrag = NoteDrag{note->id, event->position(), QPointF(note->x, note->y), noteBox(*note).size() / scale};
        return;
    }
    // While a note is typed, here or on another page, a press elsewhere
    // only finishes it.
    if (finishesTyping()) return;
    // The text tool places notes, which come with their typing field.
    if (m_sketch->textTool()) return placeNote(event->position());
    begin(event->position(), 0.5);
}

void SketchPageView::tabletEvent(QTabletEvent* event)
{
    if (!takesInk() || m_sketch->textTool()) return event->ignore();
    // A pen pressed on a note, or with its side button, works as the mouse
    // does to the end of its touch: what is not taken here comes back as
    // mouse events, which move a note, type in it or open its menu.
    if (m_penAsMouse || (event->type() == QEvent::TabletPress &&
                         (event->button() != Qt::LeftButton || noteAt(event->position())))) {
        m_penAsMouse = event->type() != QEvent::TabletRelease;
        return event->ignore();
    }
    // Taken here, so no mouse events are made of it.
    event->accept();
    switch (event->type()) {
    case QEvent::TabletPress:
        if (event->button() != Qt::LeftButton) break;
        // While a note is typed, the pen's touch only finishes it, as a click does.
        if (finishesTyping()) break;
        begin(event->position(), event->pressure());
        break;
    case QEvent::TabletMove:
        // A pen hovering above the page points as the mouse does: the open
        // hand over a note, the ring elsewhere.
        if (!m_gesture) updateCursor(event->position());
        drag(event->position(), event->pressure(), true, event->modifiers().testFlag(Qt::ShiftModifier));
        break;
    case QEvent::TabletRelease:
        if (m_gesture) finish();
        break;
    default:
        break;
    }
}

void SketchPageView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_noteDrag && m_sketch) {
        NoteDrag& drag = *m_noteDrag;
        const QPointF delta = event->position() - drag.press;
        // A hand that shakes on a click does not move the note.
        if (!drag.moved && std::hypot(delta.x(), delta.y()) < 3) return;
        if (!drag.moved) {
            drag.moved = true;
            m_sketch->beginNoteEdit();
            setCursor(Qt::ClosedHandCursor);
        }
        const QSizeF box = drag.box;
        const double size = [&] {
            for (const SketchNote& note : m_sketch->notes())
                if (note.id == drag.id) return note.size;
            return 16.0;
        }();
        // The pointer's way as shown, turned into the page's own space.
        const QTransform toPage = TextLines::displayToPage(m_pageSize, m_turns);
        const QPointF moved = toPage.map(toPage.inverted().map(drag.anchor) + delta / drawingScale());
        const QPointF at = placed(moved, size, box);
        m_sketch->updateNote(drag.id, std::nullopt, at.x(), at.y());
        return;
    }
    if (!m_gesture) {
        updateCursor(event->position());
        return QWidget::mouseMoveEvent(event);
    }
    drag(event->position(), 0.5, false, event->modifiers().testFlag(Qt::ShiftModifier));
}

void SketchPageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_noteDrag) {
        const NoteDrag drag = *std::exchange(m_noteDrag, std::nullopt);
        updateCursor(event->position());
        if (!m_sketch) return;
        // The move is one step; a click types in the note again.
        if (drag.moved) return m_sketch->commitNoteEdit();
        for (const SketchNote& note : m_sketch->notes())
            if (note.id == drag.id) {
                m_sketch->editNote(note.id);
                return openNoteField(note);
            }
        return;
    }
    if (!m_gesture) return QWidget::mouseReleaseEvent(event);
    finish();
}

void SketchPageView::openNoteMenu(const SketchNote& note, const QPointF& at)
{
    if (!window() || !m_sketch) return;
    QPointer<SketchPageView> self(this);
    const QString id = note.id;
    MenuItem edit;
    edit.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    edit.icon = QStringLiteral("character.cursor.ibeam");
    edit.title = QStringLiteral("Edit text");
    edit.disabled = m_sketch->editingNote() == id;
    edit.action = [self, id] {
        if (!self || !self->m_sketch) return;
        for (const SketchNote& n : self->m_sketch->notes())
            if (n.id == id) {
                self->m_sketch->editNote(id);
                return self->openNoteField(n);
            }
    };
    MenuItem remove;
    remove.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    remove.icon = QStringLiteral("trash");
    remove.title = QStringLiteral("Delete");
    remove.danger = true;
    remove.action = [self, id] {
        if (!self || !self->m_sketch) return;
        if (self->m_sketch->editingNote() == id) self->endNote();
        // Taking the note out is one step that Undo brings it back from.
        self->m_sketch->beginNoteEdit();
        self->m_sketch->deleteNote(id);
        self->m_sketch->commitNoteEdit();
        self->update();
    };
    const QPointF shown = mapTo(window(), at);
    MenuCenter::shared().open(QStringLiteral("sketch-note"), QRectF(shown.x(), shown.y() + 6.6, 0, 0),
                              MenuPlacement::at, 200, {MenuEntry::makeItem(edit), MenuEntry::makeItem(remove)});
}

std::optional<SketchNote> SketchPageView::noteAt(const QPointF& at) const
{
    if (!m_sketch || !takesInk()) return std::nullopt;
    const QList<SketchNote>& notes = m_sketch->notes();
    for (qsizetype i = notes.size() - 1; i >= 0; --i) {
        const SketchNote& note = notes[i];
        if (note.page != m_page || note.isBlank() || (m_noteField && m_sketch->editingNote() == note.id)) continue;
        if (noteBox(note).contains(at)) return note;
    }
    return std::nullopt;
}

QRectF SketchPageView::noteBox(const SketchNote& note) const
{
    const QSizeF own = m_turns % 2 ? m_pageSize.transposed() : m_pageSize;
    QRectF box = notePath(note, m_turns, noteRoom(note, own, m_turns)).boundingRect();
    // At least a line's height and a little width from the anchor, as shown.
    const QTransform toShown = TextLines::displayToPage(m_pageSize, m_turns).inverted();
    const QPointF anchor = toShown.map(QPointF(note.x, note.y));
    const QRectF least(anchor, QSizeF(std::max(0.6 * note.size, 1.0), 1.25 * note.size));
    box = toShown.mapRect(box).united(least);
    const double scale = drawingScale();
    return QRectF(box.topLeft() * scale, box.size() * scale);
}

QPointF SketchPageView::placed(const QPointF& anchor, double size, const QSizeF& least) const
{
    const QTransform toPage = TextLines::displayToPage(m_pageSize, m_turns);
    const QPointF shown = toPage.inverted().map(anchor);
    const double w = std::min(std::max(least.width(), 6 * size), m_pageSize.width());
    const double h = std::min(std::max(least.height(), 1.25 * size), m_pageSize.height());
    const QPointF kept(std::clamp(shown.x(), 0.0, std::max(0.0, m_pageSize.width() - w)),
                       std::clamp(shown.y(), 0.0, std::max(0.0, m_pageSize.height() - h)));
    return toPage.map(kept);
}

void SketchPageView::finish()
{
    commitGesture();
    reload();
}

void SketchPageView::commitGesture(bool snap)
{
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, m_compressed);
    const std::unique_ptr<Ink::Live> live = std::move(m_liveInk);
    StrokeRenderer::clearLiveTail();
    const std::optional<SketchStroke> made = liveStroke();
    m_gesture.reset();
    if (!made || !m_sketch) return;
    const SketchStroke& stroke = *made;
    // An eraser over a page without ink has nothing to take away: it is not kept.
    if (stroke.erases()) {
        const QList<SketchStroke> here = pageStrokes();
        if (std::all_of(here.cbegin(), here.cend(), [](const SketchStroke& s) { return s.erases(); })) return;
    }
    // A highlighter sweep over text becomes straight highlights of its lines.
    if (snap && stroke.pen == u"highlighter" && !stroke.erases() && textWords)
        if (const std::optional<QList<SketchStroke>> highlights =
                snapToText(stroke, textWords(), TextLines::displayToPage(m_pageSize, m_turns))) {
            m_sketch->add(*highlights);
            return;
        }
    // The first paint after the commit shows exactly the outline seen while drawing.
    if (live && !stroke.erases()) StrokeRenderer::cacheLiveOutline(stroke, *live);
    m_sketch->add(stroke);
}

void SketchPageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // While drawing, a quick second press starts another stroke.
    if (takesInk()) return mousePressEvent(event);
    QWidget::mouseDoubleClickEvent(event);
}

void SketchPageView::placeNote(const QPointF& at)
{
    endNote();
    const double scale = drawingScale();
    // Over a picture (which, unlike a PDF page, has no words) a note starts
    // at the same size on screen at any zoom.
    const double size = textWords ? 16 : 16 / std::max(scale / 1.1, 0.01);
    // Notes take the pens' shared colour, never the highlighter's own.
    const QString color = m_sketch->kit().shared;
    const QPointF anchor = placed(TextLines::displayToPage(m_pageSize, m_turns).map(at / scale), size);
    const QString id = m_sketch->addNote(m_page, anchor.x(), anchor.y(), size, color);
    for (const SketchNote& note : m_sketch->notes())
        if (note.id == id) return openNoteField(note);
}

void SketchPageView::openNoteField(const SketchNote& note)
{
    endNote();
    const double scale = drawingScale();
    // The text starts at the note's place as shown and wraps at the page's edge.
    const QPointF shown = TextLines::displayToPage(m_pageSize, m_turns).inverted().map(QPointF(note.x, note.y));
    auto* field = new NoteField(m_sketch, note, this);
    m_noteField = field;
    field->place(shown * scale, (m_pageSize.width() - shown.x()) * scale, note.size * scale);
    connect(field, &NoteField::ended, this, [this, field] {
        if (m_noteField == field) m_noteField = nullptr;
        field->deleteLater();
        update();
    });
    field->show();
    field->setFocus(Qt::MouseFocusReason);
    update();
}

void SketchPageView::endNote()
{
    if (NoteField* field = m_noteField) field->finish();
}

bool SketchPageView::finishesTyping()
{
    if (!m_noteField && !m_sketch->editingNote() && !m_sketch->typing()) return false;
    endNote();
    m_sketch->finishTyping();
    m_sketch->endNoteTyping();
    return true;
}

std::optional<QList<SketchStroke>> SketchPageView::snapToText(const SketchStroke& stroke,
                                                              const QList<TextLines::Word>& words,
                                                              const QTransform& toPage)
{
    if (!(stroke.zoom > 0) || words.isEmpty() || !toPage.isInvertible()) return std::nullopt;
    // Lines run across the page as it is shown, so the stroke is matched there.
    const QTransform toShown = toPage.inverted();
    QList<QPointF> points;
    for (const QList<double>& point : stroke.points)
        if (point.size() >= 2) points.append(toShown.map(QPointF(point[0], point[1]) / stroke.zoom));
    const std::optional<QList<QRectF>> lines = TextLines::snap(words, points, stroke.size / stroke.zoom);
    if (!lines) return std::nullopt;
    QList<SketchStroke> out;
    for (const QRectF& line : *lines) {
        SketchStroke highlight = stroke;
        highlight.id = QUuid::createUuid();
        highlight.size = line.height() * stroke.zoom;
        // A straight highlight has no hand's speed to make pressure up from:
        // it is drawn from its points' even pressure, whatever drew the sweep.
        highlight.shape = Ink::Shape{false, std::nullopt, std::nullopt};
        highlight.points.clear();
        // Flat ends reach 0.35 past the ends; the pen's smoothing catches up
        // with the far end over the repeated last point.
        const double y = line.center().y() * stroke.zoom;
        const double from = line.left() * stroke.zoom + 0.35, to = line.right() * stroke.zoom - 0.35;
        const int steps = std::max(2, int(std::ceil((to - from) / 2)));
        auto kept = [&](double x) {
            const QPointF p = toPage.map(QPointF(x, y) / stroke.zoom) * stroke.zoom;
            return QList<double>{p.x(), p.y(), 0.5};
        };
        for (int i = 0; i <= steps; ++i) highlight.points.append(kept(from + (to - from) * i / steps));
        for (int i = 0; i < 12; ++i) highlight.points.append(kept(to));
        out.append(highlight);
    }
    return out;
}

void SketchPageView::showCover(const QImage& picture, double hold)
{
    m_cover = picture;
    m_coverOpacity = 1;
    const int turn = ++m_coverTurn;
    update();
    QTimer::singleShot(static_cast<int>(hold * 1000), this, [this, turn] {
        if (turn != m_coverTurn) return;
        fadeOut(this, m_coverOpacity, m_coverTurn, turn, 200, [this] { m_cover = QImage(); });
    });
}

void SketchPageView::ring(double seconds)
{
    if (seconds <= 0) return;
    m_ringOpacity = 1;
    const int turn = ++m_ringTurn;
    update();
    QTimer::singleShot(static_cast<int>(seconds * 1000), this, [this, turn] {
        if (turn == m_ringTurn) fadeOut(this, m_ringOpacity, m_ringTurn, turn, 120);
    });
}

} // namespace corbelia
