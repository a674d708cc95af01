#include "sketch/SketchPageView.h"

#include "sketch/FileSketch.h"
#include "sketch/StrokeRenderer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabletEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace corbelia {

SketchPageView::SketchPageView(FileSketch* sketch, int page, QWidget* parent)
    : QWidget(parent)
    , m_sketch(sketch)
    , m_page(page)
{
    // Clicks and the wheel reach the page view below unless ink is taken.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    if (m_sketch) {
        connect(m_sketch, &FileSketch::activeChanged, this, &SketchPageView::syncInput);
        connect(m_sketch, &FileSketch::kitChanged, this, &SketchPageView::syncInput);
        connect(m_sketch, &FileSketch::textToolChanged, this, &SketchPageView::syncInput);
        connect(m_sketch, &FileSketch::revisionChanged, this, qOverload<>(&QWidget::update));
    }
}

void SketchPageView::setPageSize(const QSizeF& size)
{
    if (size == m_pageSize) return;
    m_pageSize = size;
    syncInput();
    update();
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
    if (m_sketch->textTool()) return setCursor(Qt::IBeamCursor);
    const SketchKit& kit = m_sketch->kit();
    // The ring is as wide as the mark it will make: strokes are measured in
    // the points of the view they are drawn in.
    const double width = kit.tool.isEraser() ? kit.eraserSize : kit.size;
    const int side = std::clamp(int(std::ceil(width)) + 2, 8, 256);
    QPixmap ring(side, side);
    ring.fill(Qt::transparent);
    QPainter painter(&ring);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(1.5, 1.5, side - 3, side - 3);
    painter.setPen(QPen(QColor(255, 255, 255, 220), 2.5));
    painter.drawEllipse(circle);
    painter.setPen(QPen(QColor(0, 0, 0, 200), 1));
    painter.drawEllipse(circle);
    painter.end();
    setCursor(QCursor(ring, side / 2, side / 2));
}

void SketchPageView::syncInput()
{
    setAttribute(Qt::WA_TransparentForMouseEvents, !takesInk());
    updateCursor(mapFromGlobal(QCursor::pos()));
    if (!takesInk() && m_live) {
        m_live.reset();
        m_liveInk.reset();
        update();
    }
}

void SketchPageView::extend(const QPointF& at, std::optional<double> pressure)
{
    if (pressure) m_live->points.append({at.x(), at.y(), std::clamp(*pressure, 0.0, 1.0)});
    else m_live->points.append({at.x(), at.y()});
    update();
}

void SketchPageView::mousePressEvent(QMouseEvent* event)
{
    if (!takesInk() || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // The text tool places notes, which come with their typing field.
    if (m_sketch->textTool()) return placeNote(event->position());
    begin(event->position(), std::nullopt);
}

void SketchPageView::tabletEvent(QTabletEvent* event)
{
    if (!takesInk() || m_sketch->textTool()) return event->ignore();
    // Taken here, so no mouse events are made of it.
    event->accept();
    switch (event->type()) {
    case QEvent::TabletPress:
        if (event->button() == Qt::LeftButton) begin(event->position(), event->pressure());
        break;
    case QEvent::TabletMove:
        if (m_live) extend(event->position(), event->pressure());
        break;
    case QEvent::TabletRelease:
        if (m_live) finish();
        break;
    default:
        break;
    }
}

void SketchPageView::begin(const QPointF& at, std::optional<double> pressure)
{
    SketchStroke stroke;
    const SketchKit& kit = m_sketch->kit();
    if (kit.tool.pen) {
        stroke.pen = Ink::rawValue(*kit.tool.pen);
        stroke.color = kit.color;
        stroke.size = kit.size;
        stroke.opacity = kit.opacity;
    } else {
        stroke.erase = true;
        stroke.size = kit.eraserSize;
    }
    stroke.zoom = drawingScale();
    if (m_page != 0) stroke.page = m_page;
    m_live = stroke;
    if (!stroke.erases())
        if (const std::optional<Ink::PenID> pen = Ink::penID(stroke.pen))
            m_liveInk = std::make_unique<Ink::Live>(*pen, stroke.shape, stroke.size);
    extend(at, pressure);
}

void SketchPageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_live) return QWidget::mouseMoveEvent(event);
    extend(event->position());
}

void SketchPageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_live) return QWidget::mouseReleaseEvent(event);
    finish();
}

void SketchPageView::finish()
{
    const SketchStroke stroke = *m_live;
    m_live.reset();
    const std::unique_ptr<Ink::Live> live = std::move(m_liveInk);
    if (!m_sketch) return;
    // A highlighter sweep over text becomes straight highlights of its lines.
    if (stroke.pen == u"highlighter" && textWords)
        if (const std::optional<QList<SketchStroke>> highlights = snapToText(stroke, textWords())) {
            m_sketch->add(*highlights);
            return;
        }
    // The first paint after the commit shows exactly the outline seen while drawing.
    if (live) StrokeRenderer::cacheLiveOutline(stroke, *live);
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
    constexpr double size = 16;
    const QString color = m_sketch->kit().tool.isEraser() ? m_sketch->kit().shared : m_sketch->kit().color;
    const QString id = m_sketch->addNote(m_page, at.x() / scale, at.y() / scale, size, color);
    auto* field = new QPlainTextEdit(this);
    m_noteField = field;
    field->setFrameShape(QFrame::NoFrame);
    field->setAttribute(Qt::WA_TranslucentBackground);
    field->viewport()->setAutoFillBackground(false);
    field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }").arg(color));
    field->setFont(noteFont(size * scale));
    field->document()->setDocumentMargin(0);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setGeometry(QRectF(at, QSizeF(std::max(40.0, width() - at.x()), height() - at.y())).toAlignedRect());
    QPointer<FileSketch> sketch(m_sketch);
    connect(field, &QPlainTextEdit::textChanged, this, [sketch, field, id] {
        if (sketch) sketch->updateNote(id, field->toPlainText(), std::nullopt, std::nullopt);
    });
    // Leaving the field, Escape or another tool ends the note.
    connect(m_sketch, &FileSketch::editingNoteChanged, field, [this, sketch, id] {
        if (!sketch || sketch->editingNote() != id) endNote();
    });
    field->installEventFilter(this);
    field->show();
    field->setFocus(Qt::MouseFocusReason);
    update();
}

void SketchPageView::endNote()
{
    QPlainTextEdit* field = m_noteField;
    if (!field) return;
    m_noteField = nullptr;
    field->removeEventFilter(this);
    disconnect(m_sketch, nullptr, field, nullptr);
    field->hide();
    field->deleteLater();
    if (!m_sketch) return;
    const std::optional<QString> typing = m_sketch->editingNote();
    m_sketch->commitNoteEdit();
    if (typing) {
        const QList<SketchNote>& notes = m_sketch->notes();
        const bool blank = std::any_of(notes.cbegin(), notes.cend(), [&](const SketchNote& n) {
            return n.id == *typing && n.isBlank();
        });
        if (blank) m_sketch->deleteNote(*typing);
        else if (m_sketch->editingNote() == typing) m_sketch->endNoteTyping();
    }
    update();
}

bool SketchPageView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_noteField) {
        if (event->type() == QEvent::FocusOut) QTimer::singleShot(0, this, &SketchPageView::endNote);
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            endNote();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

std::optional<QList<SketchStroke>> SketchPageView::snapToText(const SketchStroke& stroke,
                                                              const QList<TextLines::Word>& words)
{
    if (!(stroke.zoom > 0) || words.isEmpty()) return std::nullopt;
    QList<QPointF> points;
    for (const QList<double>& point : stroke.points)
        if (point.size() >= 2) points.append(QPointF(point[0], point[1]) / stroke.zoom);
    const std::optional<QList<QRectF>> lines = TextLines::snap(words, points, stroke.size / stroke.zoom);
    if (!lines) return std::nullopt;
    QList<SketchStroke> out;
    for (const QRectF& line : *lines) {
        SketchStroke highlight = stroke;
        highlight.id = QUuid::createUuid();
        highlight.size = line.height() * stroke.zoom;
        highlight.points.clear();
        // Flat ends reach 0.35 past the ends; the pen's smoothing catches up
        // with the far end over the repeated last point.
        const double y = line.center().y() * stroke.zoom;
        const double from = line.left() * stroke.zoom + 0.35, to = line.right() * stroke.zoom - 0.35;
        const int steps = std::max(2, int(std::ceil((to - from) / 2)));
        for (int i = 0; i <= steps; ++i) highlight.points.append({from + (to - from) * i / steps, y});
        for (int i = 0; i < 12; ++i) highlight.points.append({to, y});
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
        auto* fade = new QVariantAnimation(this);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setDuration(200);
        connect(fade, &QVariantAnimation::valueChanged, this, [this, turn](const QVariant& value) {
            if (turn != m_coverTurn) return;
            m_coverOpacity = value.toDouble();
            update();
        });
        connect(fade, &QVariantAnimation::finished, this, [this, turn] {
            if (turn != m_coverTurn) return;
            m_cover = QImage();
            update();
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void SketchPageView::ring(double seconds)
{
    if (seconds <= 0) return;
    m_ringing = true;
    const int turn = ++m_ringTurn;
    update();
    QTimer::singleShot(static_cast<int>(seconds * 1000), this, [this, turn] {
        if (turn != m_ringTurn) return;
        m_ringing = false;
        update();
    });
}

void SketchPageView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!m_cover.isNull()) {
        painter.setOpacity(m_coverOpacity);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), m_cover);
        painter.setOpacity(1);
    }
    if (m_sketch && m_pageSize.width() > 0 && (m_sketch->hasAnnotations() || m_live || !m_sketch->strokes().isEmpty())) {
        const double scale = drawingScale();
        painter.save();
        painter.setClipRect(event->rect());
        painter.scale(scale, scale);
        // The note being typed shows in its field.
        QList<SketchNote> notes = m_sketch->notes();
        if (m_noteField && m_sketch->editingNote())
            notes.removeIf([&](const SketchNote& n) { return n.id == *m_sketch->editingNote(); });
        paintMarks(painter, m_sketch->strokes(), notes, m_page, m_pageSize.width(),
                   m_live ? &*m_live : nullptr, m_liveInk.get());
        painter.restore();
    }
    if (m_ringing) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor::fromRgbF(1.0, 0.8, 0.0, 0.75), 3);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
}

} // namespace corbelia
