#include "viewers/documents/QuickLookDocument.h"

#include "interface/Motion.h"
#include "interface/ZoomControl.h"
#include "platform/Log.h"
#include "viewers/documents/DocumentView.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/documents/ReadyQuickLookView.h"
#include "viewers/ViewerFoot.h"
#include "viewers/ZoomKeys.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QImageReader>
#include <QPainter>
#include <QPropertyAnimation>
#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

constexpr double fadeSeconds = 0.15;

// Reuses the widget's opacity effect, so a new fade starts from the opacity reached so far. The
// animation deletes itself when it stops: the returned pointer is for connecting at once, not for
// keeping.
QPropertyAnimation* fade(QWidget* widget, double to)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    const Animation timing = Animation::timed(fadeSeconds * slowMotion(), curveA());
    auto* animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setStartValue(effect->opacity());
    animation->setEndValue(to);
    // At least 1 ms, because an animation of zero length would finish inside start, before drop
    // could connect to its finished signal.
    animation->setDuration(std::max(1, int(std::lround(timing.seconds * 1000))));
    animation->setEasingCurve(timing.curve);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace

// Covers the preview until its first showing is drawn: white, with the
// item's first page and the loading label below it when there is a
// picture, the label alone otherwise.
class QuickLookDocument::LoadingLayer : public QWidget {
public:
    explicit LoadingLayer(QuickLookDocument* owner)
        : QWidget(owner)
        , m_owner(owner)
    {
        // Qt no longer clears the background for this widget, so paintEvent must fill its whole
        // area.
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_label = new PreviewLoading(QStringLiteral("Loading preview…"), this);
    }
    // The picture's frame and the label's, for the room given.
    QRectF pictureFrame() const
    {
        const QImage& picture = m_owner->firstPage();
        if (picture.isNull()) return {};
        // Leaves 35.2 at each side and stops at 836: a layer 500 wide gives 429.6, one 1000 wide
        // gives 836. At 70.4 or less the width is 0, and the empty frame is then treated like a
        // missing picture.
        const double w = std::max(0.0, std::min(width() - 70.4, 836.0));
        // Keeps the picture's proportions without a limit on height: 600 by 800 at 429.6 wide
        // becomes 572.8 high, which may run past the bottom of the layer.
        const double h = picture.width() > 0 ? w * picture.height() / picture.width() : 0;
        return QRectF((width() - w) / 2, 26.4, w, h);
    }
    // With a picture the label gets a strip 13.2 below it; without one it takes the whole layer.
    void place()
    {
        const QRectF picture = pictureFrame();
        if (picture.isEmpty())
            m_label->setGeometry(rect());
        else
            m_label->setGeometry(QRectF(0, picture.bottom() + 13.2, width(), 26.4).toAlignedRect());
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const QRectF frame = pictureFrame();
        if (frame.isEmpty()) return;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        // A soft shadow: black at 8 %, 6.6 across, 1.1 down.
        for (int ring = 6; ring >= 1; --ring) {
            // Each ring has an alpha of 3 (20.4 / 6, rounded). The rings overlap, so the shade
            // builds up towards the picture and fades out 6.6 away from it.
            QColor shade(0, 0, 0, int(std::lround(0.08 * 255 / 6)));
            painter.setPen(Qt::NoPen);
            painter.setBrush(shade);
            const double grow = ring * 1.1;
            painter.drawRoundedRect(frame.translated(0, 1.1).adjusted(-grow, -grow, grow, grow), grow, grow);
        }
        painter.drawImage(frame, m_owner->firstPage());
    }

private:
    QuickLookDocument* m_owner;
    PreviewLoading* m_label;
};

// The old page's picture while a changed file is shown again.
class QuickLookDocument::StandInLayer : public QWidget {
public:
    explicit StandInLayer(QWidget* parent)
        : QWidget(parent)
    {
        // The pointer works on the preview underneath while the old picture still covers it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    void show(const QImage& picture, const QRectF& frame)
    {
        m_picture = picture;
        m_frame = frame;
        // An earlier drop leaves the effect at opacity 0; without this reset the next picture
        // would be invisible.
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect())) effect->setOpacity(1);
        QWidget::show();
        raise();
        update();
    }
    bool showing() const { return isVisible() && !m_picture.isNull(); }
    void drop()
    {
        if (!showing()) return;
        QPropertyAnimation* animation = fade(this, 0);
        // Hiding waits for the end of the fade, as the layer would otherwise vanish at once. The
        // image is released then too, which makes showing() false.
        connect(animation, &QPropertyAnimation::finished, this, [this] {
            QWidget::hide();
            m_picture = QImage();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setClipRect(rect());
        painter.drawImage(m_frame, m_picture);
    }

private:
    QImage m_picture;
    QRectF m_frame;
};

QuickLookDocument::QuickLookDocument(const Inputs& inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(inputs)
    , m_opened(QDateTime::currentMSecsSinceEpoch())
{
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // A first answer taken from the file alone; pageFound and noPage correct it later. It is set
    // before driverInputs reads the zoom for the new driver.
    m_zoom.zoomable = QuickLookZoom::zoomableFile(inputs.url);

    m_driver = new ReadyQuickLookView(driverInputs(), this);
    connect(m_driver, &ReadyQuickLookView::roomChanged, this, [this](double room) {
        QuickLookZoom next = m_zoom;
        next.setRoom(room);
        changeZoom(next);
    });
    connect(m_driver, &ReadyQuickLookView::pageFound, this, [this] {
        // A page found makes the preview zoomable only where the viewer allows zooming; noPage
        // needs no such test, since it only takes zooming away.
        if (!m_inputs.zooms) return;
        QuickLookZoom next = m_zoom;
        next.zoomable = true;
        changeZoom(next);
    });
    connect(m_driver, &ReadyQuickLookView::noPage, this, [this] {
        QuickLookZoom next = m_zoom;
        next.zoomable = false;
        changeZoom(next);
    });
    m_standIn = new StandInLayer(this);
    m_standIn->setObjectName(QStringLiteral("QuickLookStandIn"));
    connect(m_driver, &ReadyQuickLookView::standIn, this,
            [this](const QImage& picture, const QRectF& frame) { m_standIn->show(picture, frame); });
    connect(m_driver, &ReadyQuickLookView::standInDropped, this, [this] { m_standIn->drop(); });
    connect(m_driver, &ReadyQuickLookView::ready, this, &QuickLookDocument::markReady);
    m_loading = new LoadingLayer(this);
    m_loading->setObjectName(QStringLiteral("QuickLookLoading"));
    rebuildControl();
    placeParts();
}

// A widget destroyed while shown no longer reaches this class's hideEvent, so the hold on the keys
// is released here.
QuickLookDocument::~QuickLookDocument()
{
    if (m_holding && m_inputs.zoomKeys) m_inputs.zoomKeys->detach(m_zoomHold);
}

// Read at most once, on first use. A missing or unreadable picture is remembered as a null image,
// so painting does not try the file again.
const QImage& QuickLookDocument::firstPage()
{
    if (!m_firstPage) {
        QImage picture;
        if (!m_inputs.firstPage.isEmpty() && QFileInfo::exists(m_inputs.firstPage)) {
            QImageReader reader(m_inputs.firstPage);
            // Applies the orientation stored in the image, so a rotated picture is shown upright.
            reader.setAutoTransform(true);
            picture = reader.read();
        }
        m_firstPage = picture;
    }
    return *m_firstPage;
}

void QuickLookDocument::update(const QString& url, double version)
{
    if (url == m_inputs.url && version == m_inputs.version) return;
    m_inputs.url = url;
    m_inputs.version = version;
    m_driver->update(driverInputs());
}

// Reads the current members, so a new url, version or zoom must be stored before this is called.
ReadyQuickLookView::Inputs QuickLookDocument::driverInputs() const
{
    ReadyQuickLookView::Inputs driver;
    driver.url = m_inputs.url;
    driver.version = m_inputs.version;
    driver.zoom = m_zoom.shown();
    driver.zooms = m_inputs.zooms;
    driver.place = m_inputs.place;
    driver.find = m_inputs.find;
    driver.viewerTop = m_inputs.viewerTop;
    return driver;
}

// The action runs on a copy, because changeZoom finds out what changed by comparing it with
// m_zoom.
void QuickLookDocument::step(void (QuickLookZoom::*action)())
{
    QuickLookZoom next = m_zoom;
    (next.*action)();
    changeZoom(next);
}

void QuickLookDocument::zoomOut()
{
    step(&QuickLookZoom::zoomOut);
}

void QuickLookDocument::zoomIn()
{
    step(&QuickLookZoom::zoomIn);
}

void QuickLookDocument::actualSize()
{
    step(&QuickLookZoom::actualSize);
}

void QuickLookDocument::fitRoom()
{
    step(&QuickLookZoom::fitRoom);
}

void QuickLookDocument::changeZoom(const QuickLookZoom& zoom)
{
    if (zoom == m_zoom) return;
    const bool shownChanged = zoom.shown() != m_zoom.shown();
    // These two are fixed when the control is built: whether there is one at all, and the state of
    // its Fit item. Going from fit to a chosen zoom rebuilds it; going from one chosen zoom to
    // another only sets the level.
    const bool controlChanged = zoom.zoomable != m_zoom.zoomable || zoom.chosen.has_value() != m_zoom.chosen.has_value();
    // Stored after the comparisons, which need the old value, and before the driver's update,
    // which reads the new one.
    m_zoom = zoom;
    if (shownChanged) {
        m_driver->update(driverInputs());
    }
    if (controlChanged)
        rebuildControl();
    else if (m_control)
        m_control->setLevel(m_zoom.shown(), m_zoom.canZoomOut(), m_zoom.canZoomIn());
    placeParts();
}

void QuickLookDocument::markReady()
{
    if (logsToConsole())
        log(QStringLiteral("viewer: quick look drew %@ in %.0f ms"), QFileInfo(m_inputs.url).fileName(),
            double(QDateTime::currentMSecsSinceEpoch() - m_opened));
    // The driver may report ready again after an update; the cover is lifted only the first time.
    if (m_ready) return;
    m_ready = true;
    // The layer stays, clear, and no longer takes the pointer.
    m_loading->setAttribute(Qt::WA_TransparentForMouseEvents);
    fade(m_loading, 0);
}

// Leaves both pointers null when the file does not zoom, which placeParts and changeZoom test for.
// A new foot has no position yet, so placeParts has to follow.
void QuickLookDocument::rebuildControl()
{
    delete m_foot;
    m_foot = nullptr;
    delete m_control;
    m_control = nullptr;
    if (!m_zoom.zoomable) return;
    ZoomControl::Config config;
    config.percent = m_zoom.shown();
    config.canZoomOut = m_zoom.canZoomOut();
    config.canZoomIn = m_zoom.canZoomIn();
    config.rolls = true;
    config.showsLevel = true;
    config.resetLabel = QStringLiteral("Actual size");
    config.tipSide = TooltipSide::top;
    config.zoomOut = [this] { zoomOut(); };
    config.reset = [this] { actualSize(); };
    config.zoomIn = [this] { zoomIn(); };
    m_control = new ZoomControl(config, this);
    m_control->setLevel(m_zoom.shown(), m_zoom.canZoomOut(), m_zoom.canZoomIn());
    // Remembers the side of the limit this control was built for; placeParts rebuilds it when the
    // width crosses over.
    m_compact = width() < compactBelow;
    m_control->addExtra(new ZoomFitItem(QStringLiteral("Fit"), QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                        !m_zoom.chosen.has_value(), m_compact, QStringLiteral("Ctrl+0"),
                                        TooltipSide::top, [this] { fitRoom(); }));
    m_foot = new ViewerFoot(m_control, this);
    m_control->show();
}

void QuickLookDocument::placeParts()
{
    m_driver->setGeometry(rect());
    m_standIn->setGeometry(rect());
    m_loading->setGeometry(rect());
    m_loading->raise();
    // Comes before the test of m_foot, since rebuilding replaces the foot that is then placed.
    if (m_control && (width() < compactBelow) != m_compact) rebuildControl();
    if (m_foot) {
        m_foot->setWidth(width());
        m_foot->place(rect());
        // Back above the loading layer raised earlier, so the control can be used while the
        // preview loads.
        m_control->raise();
    }
}

void QuickLookDocument::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeParts();
}

// Gives 1 to zoom in, -1 to zoom out and 0 to reset; 0 is a real step, so callers test the
// optional and not its value.
std::optional<int> QuickLookDocument::zoomKeyStep(const QKeyEvent& event)
{
    // Shift is ignored because plus needs it on many keyboards, and the keypad flag so that its
    // keys count too. Ctrl with Alt is left alone.
    const Qt::KeyboardModifiers mods = event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (mods != Qt::ControlModifier) return std::nullopt;
    switch (event.key()) {
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return 1;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return -1;
    case Qt::Key_0:
        return 0;
    default:
        return std::nullopt;
    }
}

bool QuickLookDocument::takeZoomKey(const QKeyEvent& event)
{
    const std::optional<int> step = zoomKeyStep(event);
    if (!step || !m_inputs.zooms) return false;
    QWidget* focus = QApplication::focusWidget();
    // The focus must be this widget, something inside it or something around it; focus in a
    // neighbouring part of the window keeps its own keys.
    if (!focus || !isVisible() || !(focus == this || isAncestorOf(focus) || focus->isAncestorOf(this))) return false;
    // Held or not, the keys never reach the PDF view's own zoom: the page
    // zooms only through its column.
    if (m_holding && m_inputs.zoomKeys && m_inputs.zoomKeys->step) m_inputs.zoomKeys->step(*step);
    return true;
}

bool QuickLookDocument::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees events for the whole application, and an unhandled key press travels up
    // through the parents. Taking it only at the focus widget counts one press once.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        watched == QApplication::focusWidget() && takeZoomKey(*static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void QuickLookDocument::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Removed and installed again so that this filter is the latest one, which Qt asks first.
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
    if (!m_loggedFirstPage) {
        m_loggedFirstPage = true;
        if (logsToConsole() && !firstPage().isNull())
            log(QStringLiteral("viewer: first page picture shown for %@ at once"), QFileInfo(m_inputs.url).fileName());
    }
    // A show event can come again without a hide of this widget's own making; the flag keeps a
    // single hold.
    if (!m_holding && m_inputs.zooms && m_inputs.zoomKeys) {
        m_holding = true;
        // The shared keys keep this callback, so it must do nothing once the widget is gone.
        const QPointer<QuickLookDocument> self(this);
        m_zoomHold = m_inputs.zoomKeys->attach([self](int direction) {
            if (!self) return;
            QuickLookZoom next = self->m_zoom;
            next.keyStep(direction);
            self->changeZoom(next);
        });
    }
}

void QuickLookDocument::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    qApp->removeEventFilter(this);
    if (m_holding && m_inputs.zoomKeys) m_inputs.zoomKeys->detach(m_zoomHold);
    // Cleared so that the next showing attaches again and the destructor does not detach a hold
    // already given up.
    m_holding = false;
}

} // namespace corbelia
