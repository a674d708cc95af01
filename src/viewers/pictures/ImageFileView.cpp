/*
 * Shows a picture file on a zoomable surface, with a zoom pill and, when asked for, a details
 * column and a sketch toolbar. Decoding runs on the thread pool and comes back to the main thread
 * in applied, where a generation number drops answers meant for an earlier file or version. The
 * first decode is limited in size, and zooming in asks for a larger one when the shown pixels no
 * longer suffice. An empty m_zoom means the picture is fitted, so its scale follows the layout; a
 * set one stays as chosen. layoutParts works out places and the fitted scale, syncSurface hands
 * picture and frames to the surface, and syncControls keeps the pill in step.
 */
#include "viewers/pictures/ImageFileView.h"

#include "interface/Fonts.h"
#include "chrome/CanvasSurfaces.h"
#include "chrome/ChromeServices.h"
#include "interface/MenuCenter.h"
#include "interface/Motion.h"
#include "interface/ZoomControl.h"
#include "library/Library.h"
#include "platform/MainThread.h"
#include "sketch/FileSketch.h"
#include "media/ImageStore.h"
#include "viewers/pictures/PictureDetails.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/SketchPod.h"
#include "viewers/ViewerServices.h"
#include "viewers/pictures/ScaleGlide.h"
#include "viewers/pictures/ZoomingImage.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace corbelia {

namespace {

constexpr double sideInset = 26.4;
// Room kept free below the picture. placeZoomControl centres the pill within this strip, so
// changing it moves both.
constexpr double footInset = 70.4;
// Longest side, in pixels, of a first decode, and of the copy made for the clipboard when the
// file's own bytes are not used.
constexpr int firstSide = 4096;
constexpr double mostPixels = 100'000'000;
constexpr double widestCap = 16384;
const QColor paperGrey(244, 244, 247);
constexpr double fadeHeight = 26.4;

// Over the bottom of the narrow details column: its text fades into the
// ground instead of being cut by the picture below. It takes no pointer.
class ColumnFade : public QWidget {
public:
    ColumnFade(const QColor& ground, QWidget* parent)
        : QWidget(parent)
        , m_ground(ground)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QLinearGradient fade(0, 0, 0, height());
        // The same colour with no alpha, so only the opacity changes down the strip.
        QColor clear = m_ground;
        clear.setAlpha(0);
        fade.setColorAt(0, clear);
        fade.setColorAt(1, m_ground);
        QPainter(this).fillRect(rect(), fade);
    }

private:
    QColor m_ground;
};

} // namespace

// The largest scale at which the whole picture fits between the insets, never above 1, so a small
// picture is not enlarged. Example: 2000 by 1000 in an area of 1052.8 by 800 with top 26.4 gives
// 1000 / 1.1 / 2000 = 0.4545 across and 703.2 / 1.1 / 1000 = 0.639 down, so 0.4545 is used. The
// 1.1 comes back in sharperSide, and the two must agree.
double ImageFileView::fitScale(const QSizeF& natural, const QSizeF& area, double top)
{
    // Also the answer before the first decode, while no size is known, and it avoids dividing by
    // zero.
    if (!(natural.width() > 0)) return 1;
    return std::min({1.0, std::max(area.width() - 52.8, 1.0) / 1.1 / natural.width(),
                     std::max(area.height() - top - footInset, 1.0) / 1.1 / natural.height()});
}

// The longest side a decode may have, so that the whole picture stays within mostPixels at its own
// proportions. A square picture gives sqrt(100,000,000) = 10000; one of 4000 by 1000 gives 20000,
// which widestCap cuts to 16384.
double ImageFileView::decodeCap(const QSizeF& natural)
{
    const double longer = std::max(natural.width(), natural.height());
    const double shorter = std::max(std::min(natural.width(), natural.height()), 1.0);
    return std::min(std::sqrt(longer * mostPixels / shorter), widestCap);
}

// The longest side to decode next, or none when the present decode is good enough. Example: a
// 12000 by 8000 picture decoded at 4096 and shown at 0.25 needs 2 * 0.25 * 12000 * 1.1 = 6600, so
// one doubling gives 8192. At 0.5 it needs 13200; two doublings give 16384, cut to the cap of
// 12000.
std::optional<int> ImageFileView::sharperSide(const QSizeF& natural, double decoded, double scale)
{
    const double longer = std::max(natural.width(), natural.height());
    const double cap = std::min(decodeCap(natural), longer);
    // Nothing to sharpen before a first decode, or once the decode has reached the cap or the
    // file's own size.
    if (!(decoded > 0) || !(decoded < cap)) return std::nullopt;
    const double needed = 2 * scale * longer * 1.1;
    // A shortfall of up to about five percent is let pass rather than paid for with another
    // decode.
    if (!(decoded * 1.05 < needed)) return std::nullopt;
    // Doubling leaves headroom, so zooming in by small steps does not ask for a new decode at each
    // one.
    double t = decoded;
    while (t < needed && t < cap) t *= 2;
    return static_cast<int>(std::ceil(std::min(t, cap)));
}

// One step is a factor of 1.25, held between 0.05 and 8: from 1 it gives 1.25, from 7 it gives 8
// and not 8.75.
double ImageFileView::zoomedIn(double scale)
{
    return std::max(std::min(scale * 1.25, 8.0), 0.05);
}

double ImageFileView::zoomedOut(double scale)
{
    return std::max(std::min(scale / 1.25, 8.0), 0.05);
}

// Offers the file itself by its URL and, beside it, picture data for programs that paste images.
void ImageFileView::copyPicture(const QString& url)
{
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(url)});
    static const QHash<QString, QString> kept{{QStringLiteral("png"), QStringLiteral("image/png")},
                                              {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
                                              {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
                                              {QStringLiteral("gif"), QStringLiteral("image/gif")},
                                              {QStringLiteral("tif"), QStringLiteral("image/tiff")},
                                              {QStringLiteral("tiff"), QStringLiteral("image/tiff")},
                                              {QStringLiteral("heic"), QStringLiteral("image/heic")}};
    const QString type = kept.value(QFileInfo(url).suffix().toLower());
    QFile file(url);
    // Files with a listed suffix are copied byte for byte, which keeps full size and any
    // animation. Other files, and listed ones that will not open, are decoded to at most
    // firstSide. If that fails too, the URL alone is offered.
    if (!type.isEmpty() && file.open(QIODevice::ReadOnly)) {
        data->setData(type, file.readAll());
    } else if (const std::optional<QImage> picture = ImageStore::downsampledImage(url, firstSide)) {
        data->setImageData(*picture);
    }
    // The clipboard takes ownership of data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

ImageFileView::ImageFileView(Library& library, const Inputs& inputs, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_inputs(inputs)
{
    m_surface = new ZoomingImage(this);
    m_surface->hide();
    // The surface already shows this scale when it reports it, so the scale is only recorded and
    // not sent back.
    m_surface->onZoom = [this](double scale) {
        m_zoom = scale;
        m_shownScale = scale;
        syncControls();
        askSharper();
    };
    m_surface->onDoubleClick = [this] { doubleClicked(); };
    if (m_inputs.sketch) {
        m_surface->setSketch(m_inputs.sketch);
        // Frames stop while drawing and while there are drawings.
        connect(m_inputs.sketch, &FileSketch::activeChanged, this, &ImageFileView::syncSurface);
        connect(m_inputs.sketch, &FileSketch::revisionChanged, this, &ImageFileView::syncSurface);
        SketchPod::offerDrawingToolbar();
        m_pod = new SketchPod(m_inputs.sketch, m_inputs.sketch->active(), width(), [this](QSizeF) { syncControls(); },
                              this);
        connect(m_inputs.sketch, &FileSketch::activeChanged, this, [this] {
            if (m_pod && m_inputs.sketch) m_pod->setOn(m_inputs.sketch->active());
            syncControls();
        });
    }

    // Must exist before layoutParts runs below: it ends in syncControls, which uses m_controls
    // without a null check.
    makeControls(true, false);

    m_glide = std::make_unique<ScaleGlide>(this);

    if (m_inputs.details) {
        m_details = new QScrollArea(this);
        m_details->setObjectName(QStringLiteral("PictureDetailsColumn"));
        m_details->setFrameShape(QFrame::NoFrame);
        m_details->setWidgetResizable(true);
        // Tab goes to the details' fields themselves, not to the area they scroll in.
        m_details->setFocusPolicy(Qt::NoFocus);
        auto* line = new QLabel(this);
        line->setFont(interFont(14.3, 400));
        line->setStyleSheet(QStringLiteral("color: #1C1C1E;"));
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->setWordWrap(true);
        line->setMinimumHeight(22);
        // Kept so that layoutParts can renew the text, whichever column the label ends up in.
        m_factsLabel = line;
        QWidget* column = nullptr;
        if (ItemDetailsPanel* panel = ItemDetailsPanel::current())
            column = panel->make(m_library, m_inputs.node, QStringLiteral("Details"), line, m_details);
        // Without a panel, or when the panel makes no column, a plain heading and the facts line
        // stand in.
        if (!column) {
            column = new QWidget(m_details);
            auto* stack = new QVBoxLayout(column);
            auto* heading = new QLabel(QStringLiteral("Details"), column);
            heading->setFont(interFont(12.1, 500));
            heading->setStyleSheet(QStringLiteral("color: #6E6E73;"));
            stack->addWidget(heading);
            stack->addSpacing(6.6);
            stack->addWidget(line);
            stack->addStretch();
        }
        column->setAutoFillBackground(false);
        m_details->setWidget(column);
        m_fade = new ColumnFade(m_inputs.ground, this);
        m_fade->setObjectName(QStringLiteral("PictureDetailsFade"));
        // The scroll area and its viewport take the colour the fade ends in; otherwise the fade
        // would show as a strip of its own.
        QPalette ground = m_details->palette();
        ground.setColor(QPalette::Window, m_inputs.ground);
        m_details->setPalette(ground);
        m_details->viewport()->setPalette(ground);
    }
    load(std::nullopt);
    layoutParts();
}

ImageFileView::~ImageFileView()
{
    qApp->removeEventFilter(this);
}

// The scale aimed for. During a glide the surface shows m_shownScale, which may still differ.
double ImageFileView::scale() const
{
    return m_zoom.value_or(m_fitted);
}

// True only while frames really move: they are decoded and on the surface, nobody is drawing, no
// drawings exist and motion is not reduced. askSharper relies on it.
bool ImageFileView::playing() const
{
    return m_surface && m_surface->frameShown() >= 0 && m_frames.has_value() &&
           !(m_inputs.sketch && (m_inputs.sketch->active() || m_inputs.sketch->hasAnnotations())) && !reduceMotion();
}

bool ImageFileView::detailsWide() const
{
    return PictureDetailsLayout::isWide(width());
}

// Reads the library's present entry, so a changed title or size shows; the copy given at
// construction serves when the entry is gone.
QString ImageFileView::factsLine() const
{
    const Node* now = m_library.nodePtr(m_inputs.node.id);
    const Node& node = now ? *now : m_inputs.node;
    return PictureFacts::summary(node.title, node.byteSize, m_natural, m_inputs.url);
}

QColor ImageFileView::tray() const
{
    return m_inputs.details ? m_inputs.ground : paperGrey;
}

// In the narrow layout the details column lies above the picture and takes viewerTop into its own
// margin, so the picture needs only the plain inset.
double ImageFileView::topInset() const
{
    if (m_inputs.details && !detailsWide()) return sideInset;
    return std::max(m_inputs.viewerTop, sideInset);
}

// Must pass the same arguments to place as layoutParts does, or the picture and the column would
// overlap or leave a gap.
QRectF ImageFileView::pictureArea() const
{
    if (!m_details) return rect();
    const bool wide = detailsWide();
    const double ideal = m_details->widget() ? m_details->widget()->sizeHint().height() : 0;
    return PictureDetailsLayout::place(rect(), wide, ideal).picture;
}

// Runs on a pool thread and therefore works from its arguments alone. With no limit, a picture
// 3000 wide and 2000 high is decoded at 3000 and one of 12000 by 8000 at 4096. A failure leaves
// the image null, which is what applied tests.
ImageFileView::Decoded ImageFileView::decode(const QString& url, std::optional<int> limit)
{
    const std::optional<QSizeF> size = ImageStore::pixelSize(url);
    if (!size) return {};
    const double side = limit ? *limit : std::min<double>(firstSide, std::max(size->width(), size->height()));
    const std::optional<QImage> image = ImageStore::downsampledImage(url, static_cast<int>(std::ceil(side)));
    return {image.value_or(QImage()), *size};
}

// Changes the file or its version. The zoom and the old picture stay until the new decode arrives,
// so the view does not go blank in between.
void ImageFileView::update(const QString& url, double version)
{
    if (url == m_inputs.url && version == m_inputs.version) return;
    m_inputs.url = url;
    m_inputs.version = version;
    // A sharper decode still under way will be dropped by its generation before it can clear this,
    // and the same side would then never be asked for again.
    m_sharperAsked.reset();
    m_frames.reset();
    load(std::nullopt);
}

void ImageFileView::load(std::optional<int> limit)
{
    // A first decode opens a new generation and so voids all earlier answers. A sharper one joins
    // the current generation, since it belongs to the same file.
    const int generation = limit ? m_generation : ++m_generation;
    // The view may be deleted while the worker runs. The pointer is only tested back on the main
    // thread, where widgets are deleted.
    QPointer<ImageFileView> self(this);
    const QString url = m_inputs.url;
    QThreadPool::globalInstance()->start([self, url, limit, generation] {
        const Decoded result = decode(url, limit);
        onMain([self, result, limit, generation] {
            if (self) self->applied(result, limit, generation);
        });
    });
}

void ImageFileView::applied(const Decoded& result, std::optional<int> limit, int generation)
{
    if (generation != m_generation) return; // another file or version is on its way
    if (!result.image.isNull()) {
        m_image = result.image;
        m_natural = result.size;
        // Taken from the picture that came, not from the side asked for, because sharperSide
        // compares real pixels.
        m_decoded = std::max(result.image.width(), result.image.height());
        m_failed = false;
        if (!limit) {
            QPointer<ImageFileView> self(this);
            const QString url = m_inputs.url;
            // Frames are read after the still picture is in, so it need not wait for them, and
            // only after a first decode, as a sharper one is of the same file. The generation is
            // checked again because the file may change during this second trip.
            QThreadPool::globalInstance()->start([self, url, generation] {
                std::optional<AnimatedFrames> frames = AnimatedFrames::decode(url);
                onMain([self, frames, generation] {
                    if (!self || generation != self->m_generation) return;
                    self->m_frames = frames;
                    self->syncSurface();
                });
            });
        }
    } else if (!limit && m_image.isNull()) {
        // Only when there is no picture at all: if a changed file cannot be read, the earlier
        // picture stays up.
        m_failed = true;
    }
    if (limit) m_sharperAsked.reset();
    layoutParts();
    syncSurface();
    askSharper();
    Q_EMIT decodeFinished();
}

// Brings the surface in line with the state: the failure notice, nothing yet, or the picture with
// its frames. Safe to repeat, as it is called on every decode and every change to the drawings.
void ImageFileView::syncSurface()
{
    if (m_failed) {
        if (!m_failure) {
            m_failure = new PreviewUnavailable(
                QStringLiteral("Couldn’t show this image"),
                QStringLiteral("This image format cannot be displayed, or the image is damaged. Open the original in "
                               "an image app."),
                m_inputs.url, {}, this);
            m_failure->setAutoFillBackground(true);
            QPalette palette = m_failure->palette();
            palette.setColor(QPalette::Window, tray());
            m_failure->setPalette(palette);
        }
        m_failure->setGeometry(pictureArea().toAlignedRect());
        m_failure->show();
        m_surface->hide();
        m_controls->hide();
        return;
    }
    if (m_failure) m_failure->hide();
    // Still waiting for the first decode; the surface stays hidden.
    if (m_image.isNull()) return;
    m_surface->setTray(tray());
    m_surface->show(m_image, m_natural);
    const bool still = !m_frames || (m_inputs.sketch && (m_inputs.sketch->active() || m_inputs.sketch->hasAnnotations())) ||
                       reduceMotion();
    // Passing none stops the frames, but m_frames keeps them, so they play again once the drawings
    // are gone.
    m_surface->play(still ? std::nullopt : m_frames);
    // A running glide sets the scale at each of its steps; setting the target here would make the
    // picture jump.
    if (!m_glide->running()) {
        m_shownScale = scale();
        m_surface->setScale(m_shownScale);
    }
    // ZoomingImage has a show of its own that takes a picture, which hides the plain one; hence
    // the qualified call.
    m_surface->QWidget::show();
    syncControls();
}

void ImageFileView::syncControls()
{
    // Until a size is known a percentage would mean nothing.
    if (!(m_natural.width() > 0) || m_failed) {
        m_controls->hide();
        return;
    }
    const double s = scale();
    const QRectF area = pictureArea();
    // The fit item shows whether the picture is fitted and how much room it has.
    const bool compact = area.width() < 440.00000000000006;
    // The fit item takes its state when it is made, so a change means a new pill. The comparison
    // avoids replacing it at every zoom step.
    if (m_fitActive != !m_zoom.has_value() || m_fitCompact != compact) makeControls(!m_zoom.has_value(), compact);
    placeZoomControl(m_controls, area, s);
    if (m_pod) {
        m_pod->setWidth(area.width());
        m_pod->place(area.toAlignedRect());
        m_pod->raise();
        // While the toolbar is in, the zoom pill stands above it.
        if (m_pod->on() && !m_pod->traySize().isEmpty())
            m_controls->move(m_controls->x(), int(area.bottom() - m_pod->traySize().height() - SketchPod::padding -
                                                  m_controls->height() - 8.8));
    }
}

// The pill comes back hidden; placeZoomControl gives it its level, size and place, and shows it.
ZoomControl* ImageFileView::makeZoomControl(const ZoomActions& actions, bool fitActive, bool compact, QWidget* parent)
{
    ZoomControl::Config config;
    config.rolls = false;
    config.resetLabel = QStringLiteral("Actual size");
    config.zoomOut = actions.zoomOut;
    config.reset = actions.actualSize;
    config.zoomIn = actions.zoomIn;
    auto* control = new ZoomControl(config, parent);
    control->addExtra(new ZoomFitItem(QStringLiteral("Fit"), QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                      fitActive, compact, QStringLiteral("Ctrl+0"), TooltipSide::top, actions.fit));
    control->hide();
    return control;
}

void ImageFileView::placeZoomControl(ZoomControl* control, const QRectF& area, double s)
{
    // The bounds lie just inside 0.05 and 8, so rounding in the scale cannot leave a button
    // enabled at its limit. A scale of 0.4545 reads as 45.
    control->setLevel(static_cast<int>(std::lround(s * 100)), s > 0.0501, s < 7.9999);
    control->adjustSize();
    const QSize size = control->sizeHint();
    // Centred across, and within the foot strip. With the bottom at 800 and a pill 30 high, the
    // top is 800 - 100.4 / 2 = 749.8, cut to 749, about 20 from either edge of the strip.
    control->setGeometry(static_cast<int>(area.center().x() - size.width() / 2.0),
                         static_cast<int>(area.bottom() - (footInset + size.height()) / 2), size.width(),
                         size.height());
    control->show();
    control->raise();
}

void ImageFileView::makeControls(bool fitActive, bool compact)
{
    // The old pill stays drawn until it is deleted: it goes out of sight now.
    if (m_controls) {
        m_controls->hide();
        // The call may come from a click on this very pill, which must outlive its own handler.
        m_controls->deleteLater();
    }
    m_controls = makeZoomControl({[this] { zoomOut(); }, [this] { actualSize(); }, [this] { zoomIn(); },
                                  [this] { fit(); }},
                                 fitActive, compact, this);
    m_fitActive = fitActive;
    m_fitCompact = compact;
}

void ImageFileView::askSharper()
{
    // Moving frames stand in for the still picture, so a sharper one would not be seen.
    if (m_image.isNull() || playing()) return;
    const std::optional<int> side = sharperSide(m_natural, m_decoded, scale());
    // Resizes and zooms call this often; the remembered side keeps one decode from being queued
    // again while it is under way.
    if (!side || side == m_sharperAsked) return;
    m_sharperAsked = side;
    load(side);
}

// m_zoom takes the target at once and only m_shownScale glides towards it. Two quick steps in from
// 1 therefore land on 1.5625, as the second starts from 1.25 and not from wherever the glide had
// got to.
void ImageFileView::setZoom(std::optional<double> zoom, bool animated)
{
    m_zoom = zoom;
    const double target = scale();
    m_glide->run(m_shownScale, target, animated && m_surface->isVisible(), [this](double shown) {
        m_shownScale = shown;
        m_surface->setScale(shown);
    });
    syncControls();
    // Every zoom asked for is a step a person took: a reader hears where it lands.
    if (m_controls) m_controls->sayLevelOnceSettled();
    askSharper();
}

void ImageFileView::zoomIn()
{
    setZoom(zoomedIn(scale()), true);
}

void ImageFileView::zoomOut()
{
    setZoom(zoomedOut(scale()), true);
}

void ImageFileView::actualSize()
{
    setZoom(1.0, true);
}

void ImageFileView::fit()
{
    // Empty rather than the present fitted number, so the picture goes on fitting when the view is
    // resized.
    setZoom(std::nullopt, true);
}

void ImageFileView::doubleClicked()
{
    // Any chosen zoom, even 1, goes back to fitted; a fitted picture goes to actual size.
    setZoom(m_zoom ? std::nullopt : std::optional<double>(1.0), true);
}

void ImageFileView::layoutParts()
{
    const QRectF area = pictureArea();
    if (m_details) {
        const double ideal = m_details->widget() ? m_details->widget()->sizeHint().height() : 0;
        const bool wide = detailsWide();
        const QRectF column = PictureDetailsLayout::place(rect(), wide, ideal).column;
        const double across = wide ? 30.8 : 26.4;
        if (QWidget* inner = m_details->widget())
            inner->setContentsMargins(static_cast<int>(across), static_cast<int>(m_inputs.viewerTop + 17.6),
                                      static_cast<int>(across), static_cast<int>(26.4));
        m_details->setGeometry(column.toAlignedRect());
        m_fade->setVisible(!wide);
        m_fade->setGeometry(QRectF(column.left(), column.bottom() - fadeHeight, column.width(), fadeHeight).toAlignedRect());
        m_fade->raise();
        // Renewed on each layout, and applied lays out after a decode, so the picture's size
        // enters the line once it is known.
        if (m_factsLabel) static_cast<QLabel*>(m_factsLabel)->setText(factsLine());
    }
    m_surface->setGeometry(area.toAlignedRect());
    m_surface->setInsets(QMarginsF(sideInset, topInset(), sideInset, footInset));
    const double fitNow = fitScale(m_natural, area.size(), topInset());
    if (fitNow != m_fitted) {
        m_fitted = fitNow;
        // A chosen zoom survives a resize; only a fitted picture follows the new room, and not in
        // the middle of a glide.
        if (!m_zoom && !m_glide->running()) {
            m_shownScale = m_fitted;
            m_surface->setScale(m_fitted);
        }
    }
    if (m_failure) m_failure->setGeometry(area.toAlignedRect());
    syncControls();
    askSharper();
}

void ImageFileView::resizeEvent(QResizeEvent*)
{
    layoutParts();
}

void ImageFileView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), tray());
}

void ImageFileView::showEvent(QShowEvent*)
{
    qApp->removeEventFilter(this);
    // The filter sits on the application, so the zoom keys work wherever the focus is in the
    // window. It is there only while the view is shown.
    qApp->installEventFilter(this);
}

void ImageFileView::hideEvent(QHideEvent*)
{
    qApp->removeEventFilter(this);
}

bool ImageFileView::eventFilter(QObject* watched, QEvent* event)
{
    // Qt delivers a key press to the native window object before the focused widget; only the
    // widget's turn counts. Returning true keeps the key from that widget.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && handleKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

// Zooms on plus, minus and zero. False means the key was not used and goes on to its widget, so
// each test below gives way to something with a better claim.
bool ImageFileView::handleKey(QKeyEvent* event)
{
    if (m_inputs.sketch && m_inputs.sketch->active()) return false;
    // Control is let through for Ctrl+0, and Shift because many layouts need it to type a plus.
    if (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) return false;
    // The keys belong to whatever is open over the viewer.
    if (MenuCenter::shared().current() || askProvider(&ChromeCommands::paletteOpen) ||
        askProvider(&CanvasCoworker::isOpen)) return false;
    if (askProvider(&ViewerWindow::sheetShown)) return false;
    // Only the viewer that has the keyboard zooms: another one on screen
    // (a pane, a page's embed) lets them pass.
    ViewerKeyRouter* router = ViewerKeyRouter::current();
    if (!router || !router->focusesSketch(m_inputs.sketch)) return false;
    if (!isVisible() || !window()->isActiveWindow()) return false;
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return false;
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() != window()) return false;
    // Plus, minus and zero typed into an editable field are text. Read-only fields have no use for
    // them, so those still zoom.
    if (const auto* line = qobject_cast<QLineEdit*>(focus); line && !line->isReadOnly()) return false;
    if (const auto* text = qobject_cast<QTextEdit*>(focus); text && !text->isReadOnly()) return false;
    if (const auto* plain = qobject_cast<QPlainTextEdit*>(focus); plain && !plain->isReadOnly()) return false;
    if (m_image.isNull() || m_failed) return false;
    const QString typed = event->text();
    // Compared as typed text, so the key's place on the keyboard does not matter. The equals sign
    // counts because it often shares a key with plus.
    if (typed == u"+" || typed == u"=") {
        setZoom(zoomedIn(m_zoom.value_or(m_fitted)), true);
        return true;
    }
    if (typed == u"-") {
        setZoom(zoomedOut(m_zoom.value_or(m_fitted)), true);
        return true;
    }
    // With Control held the text may not be a zero, so the key code is tested as well.
    if (typed == u"0" || (event->key() == Qt::Key_0 && (event->modifiers() & Qt::ControlModifier))) {
        setZoom(std::nullopt, true);
        return true;
    }
    return false;
}

} // namespace corbelia
