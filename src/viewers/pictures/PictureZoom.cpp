#include "viewers/pictures/PictureZoom.h"

#include "interface/Glass.h"
#include "interface/ZoomControl.h"
#include "platform/MainThread.h"
#include "sketch/SketchExport.h"
#include "viewers/SketchPod.h"
#include "viewers/pictures/ImageFileView.h"
#include "viewers/pictures/ScaleGlide.h"
#include "viewers/pictures/ZoomingImage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QSet>
#include <QThreadPool>
#include <deque>

namespace corbelia {

namespace {

const QColor paperGrey(244, 244, 247);
constexpr double pillPadding = 8.8;

} // namespace

// The saves of one overlay, in the order they were asked for. It outlives
// the overlay, so a save that ends after it closed still reaches the edit.
struct PictureSaves {
    struct Job {
        QList<SketchStroke> strokes;
        QList<SketchNote> notes;
        QString type;
    };

    QByteArray last; // the picture as last saved: what the next save draws on
    std::function<void(const QByteArray&, const QString&)> save;
    std::deque<Job> waiting;
    bool running = false;
    // Marks a save has taken and not yet written: no later save takes them again.
    QSet<QUuid> strokesTaken;
    QSet<QString> notesTaken;
    // The overlay's side of an ended save; cleared when the overlay goes.
    std::function<void(const QImage& picture, const Job& job)> applied;

    static void runNext(const std::shared_ptr<PictureSaves>& saves);
};

void PictureSaves::runNext(const std::shared_ptr<PictureSaves>& saves)
{
    if (saves->running || saves->waiting.empty()) return;
    saves->running = true;
    Job job = std::move(saves->waiting.front());
    saves->waiting.pop_front();
    QThreadPool::globalInstance()->start([saves, job, bytes = saves->last] {
        std::optional<QByteArray> drawn;
        try {
            drawn = SketchExport::drawIntoPicture(bytes, job.type, job.strokes, job.notes);
        } catch (const SketchExport::Failure&) {
            // Nothing is written; the marks stay in the sketch for another try.
        }
        onMain([saves, job, drawn] {
            saves->running = false;
            for (const SketchStroke& stroke : job.strokes) saves->strokesTaken.remove(stroke.id);
            for (const SketchNote& note : job.notes) saves->notesTaken.remove(note.id);
            QImage picture;
            if (drawn) picture = QImage::fromData(*drawn);
            if (!picture.isNull()) saves->last = *drawn;
            if (saves->applied) saves->applied(picture, job);
            if (!picture.isNull() && saves->save) saves->save(*drawn, job.type);
            runNext(saves);
        });
    });
}

PictureZoom::PictureZoom(const QImage& image, const QSizeF& natural, std::optional<PictureEdit> edit,
                         std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , m_image(image)
    , m_natural(natural)
    , m_edit(std::move(edit))
    , m_close(std::move(close))
    , m_saves(std::make_shared<PictureSaves>())
{
    if (m_edit) {
        m_saves->last = m_edit->data;
        m_saves->save = m_edit->save;
    }
    m_saves->applied = [this](const QImage& picture, const PictureSaves::Job& job) {
        if (!picture.isNull()) {
            m_saved = picture;
            m_surface->show(picture, m_natural);
            // The marks now live in the picture; any drawn since stay in the sketch.
            QSet<QUuid> strokes;
            QSet<QString> notes;
            for (const SketchStroke& stroke : job.strokes) strokes.insert(stroke.id);
            for (const SketchNote& note : job.notes) notes.insert(note.id);
            m_sketch.removeMarks(strokes, notes);
        }
        Q_EMIT saveFinished(!picture.isNull());
    };

    m_surface = new ZoomingImage(this);
    // Its keys are the overlay's, whatever holds the keyboard: the picture
    // itself is no stop, so the overlay opens onto its first button.
    m_surface->setFocusPolicy(Qt::NoFocus);
    m_surface->setTray(paperGrey);
    m_surface->show(m_image, m_natural);
    m_surface->setSketch(&m_sketch);
    m_surface->onZoom = [this](double scale) {
        m_zoom = scale;
        m_shownScale = scale;
        syncControls();
    };
    m_surface->onDoubleClick = [this] { doubleClicked(); };
    m_glide = std::make_unique<ScaleGlide>(this);

    if (m_edit || m_close) {
        m_pill = new GlassPill(false, false, this);
        if (m_edit) {
            m_sketchButton = new GlassTextButton(QStringLiteral("Sketch"), QStringLiteral("pencil.tip.crop.circle"),
                                                 false, false, [this] { toggleSketch(); });
            m_sketchButton->setToggles(true);
            m_pill->addItem(m_sketchButton);
        }
        if (m_close) {
            m_closeButton = new GlassIconButton(QStringLiteral("xmark"), QStringLiteral("Close"), 36, 32, 13.6, false,
                                                QStringLiteral("Esc"), TooltipSide::bottom, [this] { closeOverlay(); });
            m_pill->addItem(m_closeButton);
        }
    }
    if (m_edit) {
        SketchPod::offerDrawingToolbar();
        m_pod = new SketchPod(&m_sketch, false, width(), [this](QSizeF) { syncControls(); }, this);
    }
    connect(&m_sketch, &FileSketch::activeChanged, this, &PictureZoom::sketchChanged);
    makeControls(true, false);
    layoutParts();
}

PictureZoom::~PictureZoom()
{
    qApp->removeEventFilter(this);
    m_saves->applied = nullptr;
}

void PictureZoom::setZoom(std::optional<double> zoom, bool animated)
{
    m_zoom = zoom;
    m_glide->run(m_shownScale, scale(), animated && isVisible(), [this](double shown) {
        m_shownScale = shown;
        m_surface->setScale(shown);
    });
    syncControls();
    // Every zoom asked for is a step a person took: a reader hears where it lands.
    if (m_controls) m_controls->sayLevelOnceSettled();
}

void PictureZoom::zoomIn()
{
    setZoom(ImageFileView::zoomedIn(scale()), true);
}

void PictureZoom::zoomOut()
{
    setZoom(ImageFileView::zoomedOut(scale()), true);
}

void PictureZoom::actualSize()
{
    setZoom(1.0, true);
}

void PictureZoom::fit()
{
    setZoom(std::nullopt, true);
}

void PictureZoom::doubleClicked()
{
    setZoom(m_zoom ? std::nullopt : std::optional<double>(1.0), true);
}

void PictureZoom::toggleSketch()
{
    if (m_sketch.active()) m_sketch.endTextEditing();
    else m_sketch.setActive(true);
}

void PictureZoom::closeOverlay()
{
    // Leaving drawing mode first starts the save of what was drawn.
    if (m_sketch.active()) m_sketch.endTextEditing();
    if (m_close) m_close();
}

void PictureZoom::sketchChanged()
{
    if (m_sketchButton) m_sketchButton->setActive(m_sketch.active());
    // The toolbar going takes the keyboard it held back to the button that
    // brings it.
    if (!m_sketch.active() && m_sketchButton && SketchPod::keyboardOnToolbar(this))
        m_sketchButton->setFocus(Qt::OtherFocusReason);
    if (m_pod) m_pod->setOn(m_sketch.active());
    syncControls();
    if (!m_sketch.active()) saveDrawing();
}

void PictureZoom::saveDrawing()
{
    if (!m_edit || !m_sketch.hasAnnotations()) return;
    PictureSaves::Job job;
    for (const SketchStroke& stroke : m_sketch.strokes())
        if (!m_saves->strokesTaken.contains(stroke.id)) job.strokes.append(stroke);
    for (const SketchNote& note : m_sketch.notes())
        if (!m_saves->notesTaken.contains(note.id)) job.notes.append(note);
    if (job.strokes.isEmpty() && job.notes.isEmpty()) return;
    for (const SketchStroke& stroke : job.strokes) m_saves->strokesTaken.insert(stroke.id);
    for (const SketchNote& note : job.notes) m_saves->notesTaken.insert(note.id);
    job.type = SketchExport::pictureType(m_edit->mime) ? m_edit->mime : QStringLiteral("image/png");
    m_saves->waiting.push_back(std::move(job));
    PictureSaves::runNext(m_saves);
}

bool PictureZoom::handleKey(const QKeyEvent* event)
{
    if (m_sketch.active()) return false;
    // Ctrl and Shift do not matter here; with Alt or Meta the key is another's.
    if (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) return false;
    if (!isVisible() || !window()->isActiveWindow()) return false;
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return false;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        setZoom(ImageFileView::zoomedIn(m_zoom.value_or(m_fitted)), true);
        return true;
    case Qt::Key_Minus:
        setZoom(ImageFileView::zoomedOut(m_zoom.value_or(m_fitted)), true);
        return true;
    case Qt::Key_0:
        setZoom(std::nullopt, true);
        return true;
    default:
        return false;
    }
}

void PictureZoom::layoutParts()
{
    const bool buttons = m_pill != nullptr;
    const double top = topInset(buttons);
    m_surface->setGeometry(rect());
    m_surface->setInsets(QMarginsF(sideInset, top, sideInset, footInset));
    const double fitNow = ImageFileView::fitScale(m_natural, QSizeF(size()), top);
    if (fitNow != m_fitted) {
        m_fitted = fitNow;
        if (!m_zoom && !m_glide->running()) {
            m_shownScale = m_fitted;
            m_surface->setScale(m_fitted);
        }
    }
    if (m_pill) {
        m_pill->adjustSize();
        const QSize pill = m_pill->sizeHint();
        m_pill->setGeometry(static_cast<int>(width() - pillPadding - pill.width()), static_cast<int>(pillPadding),
                            pill.width(), pill.height());
        m_pill->raise();
    }
    syncControls();
}

void PictureZoom::syncControls()
{
    const bool compact = width() < 440.00000000000006;
    if (m_fitActive != !m_zoom.has_value() || m_fitCompact != compact) makeControls(!m_zoom.has_value(), compact);
    ImageFileView::placeZoomControl(m_controls, QRectF(rect()), scale());
    if (!m_pod) return;
    m_pod->setWidth(width());
    m_pod->place(rect());
    m_pod->raise();
    // While the toolbar is in, the zoom pill stands above it.
    if (m_pod->on() && !m_pod->traySize().isEmpty())
        m_controls->move(m_controls->x(), int(height() - m_pod->traySize().height() - SketchPod::padding -
                                              m_controls->height() - 8.8));
}

void PictureZoom::makeControls(bool fitActive, bool compact)
{
    // The old pill stays drawn until it is deleted: it goes out of sight now.
    if (m_controls) {
        m_controls->hide();
        m_controls->deleteLater();
    }
    m_controls = ImageFileView::makeZoomControl({[this] { zoomOut(); }, [this] { actualSize(); },
                                                 [this] { zoomIn(); }, [this] { fit(); }},
                                                fitActive, compact, this);
    m_fitActive = fitActive;
    m_fitCompact = compact;
}

void PictureZoom::resizeEvent(QResizeEvent*)
{
    layoutParts();
}

void PictureZoom::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), paperGrey);
}

void PictureZoom::showEvent(QShowEvent*)
{
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
}

void PictureZoom::hideEvent(QHideEvent*)
{
    qApp->removeEventFilter(this);
}

bool PictureZoom::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && handleKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

} // namespace corbelia
