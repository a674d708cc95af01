/*
 * Shows one sound or video with its own control bar. The constructor loads the file's facts on a
 * pool thread and hands them to `applied` on the main thread, which builds either the player and
 * its controls or a notice that the format does not play. From then on the player's callbacks
 * drive syncControls, while resizes, picture in picture changes and new notes go through
 * layoutParts. The parts are placed by hand, and paintEvent draws the black box or the white card
 * beneath them from the same measures.
 */
#include "viewers/media/MediaView.h"

#include "interface/Buttons.h"
#include "interface/Fonts.h"
#include "interface/Symbols.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/PlatformWords.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/media/MediaPlayer.h"
#include "viewers/media/VideoPiP.h"
#include "viewers/media/VideoSurface.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace corbelia {

namespace {

const QColor paperGrey(244, 244, 247);
const QColor iconGrey(110, 110, 115);
// Shared by the video surface, the black box painted behind it, the floating note and the sound
// card, so that the corners of stacked parts coincide.
constexpr double boxRadius = 15.4;
constexpr double barHeight = 30;

class SymbolView : public QWidget {
public:
    SymbolView(const QString& name, const QColor& color, double size, QWidget* parent)
        : QWidget(parent)
        , m_name(name)
        , m_color(color)
        , m_size(size)
    {
        // The widget is a fifth larger than the symbol, rounded up: 30.8 gives 36.96, so 37 each
        // way.
        setFixedSize(static_cast<int>(std::ceil(size * 1.2)), static_cast<int>(std::ceil(size * 1.2)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        Symbols::draw(p, rect(), m_name, m_color, m_size);
    }

private:
    QString m_name;
    QColor m_color;
    double m_size;
};

// A symbol that is a button, drawn in the colour of the bar it sits on.
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(const QString& name, const QString& label, const QColor& color, QWidget* parent)
        : QAbstractButton(parent)
        , m_name(name)
        , m_color(color)
    {
        setAccessibleName(label);
        setToolTip(label);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(26, 26);
    }
    // The picture, the accessible name and the tooltip change together, so that a button turned
    // from Play to Pause is also announced as Pause.
    void setSymbol(const QString& name, const QString& label)
    {
        m_name = name;
        setAccessibleName(label);
        setToolTip(label);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Darkening while held is the button's one sign of being pressed; darker(130) divides the
        // brightness by 1.3.
        Symbols::draw(p, rect(), m_name, isDown() ? m_color.darker(130) : m_color, 18);
    }

private:
    QString m_name;
    QColor m_color;
};

// The bar of the player's controls: a capsule dark over video, light on the sound card.
class ControlBar : public QWidget {
public:
    ControlBar(bool dark, QWidget* parent)
        : QWidget(parent)
        , m_dark(dark)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_dark ? QColor(0, 0, 0, 150) : paperGrey);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }

private:
    bool m_dark;
};

// What stands in the video box while the video plays in its own window.
class FloatingNote : public QWidget {
public:
    FloatingNote(VideoPiP* pip, QWidget* parent)
        : QWidget(parent)
    {
        auto* stack = new QVBoxLayout(this);
        stack->setSpacing(13);
        stack->addStretch();
        auto* symbol = new SymbolView(QStringLiteral("pip"), QColor(255, 255, 255, 140), 30.8, this);
        stack->addWidget(symbol, 0, Qt::AlignHCenter);
        auto* text = new QLabel(QStringLiteral("Playing in Picture in Picture"), this);
        text->setFont(interFont(14.3, 500));
        text->setStyleSheet(QStringLiteral("color: rgba(255,255,255,191);"));
        stack->addWidget(text, 0, Qt::AlignHCenter);
        // The button goes through the same toggle as the one in the control bar; the note itself
        // is hidden later, when layoutParts runs on the change.
        auto* back = new AccentButton(QStringLiteral("Bring back here"), QColor(0, 113, 227), true, [pip] {
            if (pip) pip->toggle();
        }, this);
        stack->addWidget(back, 0, Qt::AlignHCenter);
        stack->addStretch();
    }

protected:
    // It stands in the video's box, with the box's rounded corners.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), boxRadius, boxRadius);
        p.fillPath(box, QColor::fromRgbF(0.09, 0.09, 0.09));
    }
};

// The line under the player that says why it plays without sound or not at all.
QLabel* makeNote(QWidget* parent)
{
    auto* note = new QLabel(parent);
    note->setObjectName(QStringLiteral("MediaSoundNote"));
    note->setAlignment(Qt::AlignCenter);
    note->setFont(interFont(12.1, 500));
    note->setStyleSheet(QStringLiteral("color: #6E6E73;"));
    return note;
}

} // namespace

QSizeF MediaView::videoBox(const QSizeF& size, double bottom, const std::optional<QSizeF>& natural)
{
    const double roomWidth = size.width() - 52.8;
    const double roomHeight = std::min(bottom + 8.8 - 242.0, size.height() - 52.8);
    const QSizeF shape = natural.value_or(QSizeF(16, 9));
    const double cap = natural ? 1.1 : std::numeric_limits<double>::infinity();
    const double s = std::min({roomWidth / shape.width(), roomHeight / shape.height(), cap});
    // A view narrower or lower than its margins gives a negative scale; a box of 1 by 1 keeps the
    // geometry valid.
    if (s < 0) return QSizeF(1, 1);
    return QSizeF(std::max(shape.width() * s, 1.0), std::max(shape.height() * s, 1.0));
}

// Leaves a backend already chosen in the environment alone. It has to run before Qt Multimedia
// first starts up, since the variable is read then.
void MediaView::chooseBackend()
{
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

MediaView::MediaView(const Inputs& inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(inputs)
{
    if (m_inputs.video) m_loading = new PreviewLoading(QStringLiteral("Loading preview…"), this);
    // The view can be closed while the file loads. The worker gets copies of what it needs and
    // does not touch the view; the pointer is tested on the main thread, where the view lives and
    // dies.
    QPointer<MediaView> self(this);
    const QString url = m_inputs.url;
    const bool poster = m_inputs.video;
    QThreadPool::globalInstance()->start([self, url, poster] {
        const MediaLoader::Loaded loaded = MediaLoader::load(url, poster);
        onMain([self, loaded] {
            if (self) self->applied(loaded);
        });
    });
}

MediaView::~MediaView()
{
    // Picture in picture is let go first, while the player it was given still exists.
    if (m_pip) m_pip->letGo();
    if (m_player) m_player->stop();
}

QObject* MediaView::player() const
{
    return m_player ? m_player->object() : nullptr;
}

// Runs once the load is done, on the main thread. Both outcomes end the same way: the view is
// marked ready, the loading sign goes, the parts are laid out and loadFinished is emitted last,
// when the view is complete.
void MediaView::applied(const MediaLoader::Loaded& loaded)
{
    // Without its module nothing plays: as for a format that does not.
    std::unique_ptr<MediaPlayer> player = loaded.playable ? MediaPlayer::make(this) : nullptr;
    if (!player) {
        m_unplayable = true;
        const QString message = m_inputs.video
                                    ? QStringLiteral("This video’s format doesn’t play on this Mac. Open it in an app "
                                                     "that plays it; its original contents are preserved.")
                                    : QStringLiteral("This sound’s format doesn’t play on this Mac. Open it in an app "
                                                     "that plays it; its original contents are preserved.");
        m_failure = new PreviewUnavailable(QStringLiteral("Can’t play this format here"), platformWords(message),
                                           std::nullopt, {}, this);
        // A plain child widget has no background of its own; filled with the view's grey, the
        // notice covers what lies under it.
        m_failure->setAutoFillBackground(true);
        QPalette grey = m_failure->palette();
        grey.setColor(QPalette::Window, paperGrey);
        m_failure->setPalette(grey);
        m_failure->show();
    } else {
        // Stored before buildPlayer, which hands the poster to the video surface.
        m_natural = loaded.natural;
        m_poster = loaded.poster;
        m_player = std::move(player);
        buildPlayer();
    }
    m_ready = true;
    if (m_loading) m_loading->hide();
    layoutParts();
    Q_EMIT loadFinished();
}

void MediaView::buildPlayer()
{
    // An audio output with no device behind it ends the process as soon as
    // the player renders sound; without one, a video plays silently.
    if (MediaPlayer::hasAudioOutputs()) {
        m_player->addAudioOutput();
    } else {
        // Remembered for playOrPause, which must not start a sound that has no output.
        m_silent = true;
        // Logs the file's name without its folders: section with -1 takes what follows the last
        // slash.
        log(QStringLiteral("media: no sound output for %1").arg(m_inputs.url.section(u'/', -1)));
        m_soundNote = makeNote(this);
        m_soundNote->setText(
            platformWords(m_inputs.video ? QStringLiteral("This Mac has no sound output: the video plays without sound.")
                                         : QStringLiteral("This Mac has no sound output, so this sound can’t be heard.")));
    }
    if (m_inputs.video) {
        m_videoWidget = new VideoSurface(this);
        m_videoWidget->setCornerRadius(boxRadius);
        m_player->setVideoOutput(m_videoWidget->videoSink());
        // The first frame stands in the player's place until the player
        // draws one, however long that takes: a paused player draws none.
        m_videoWidget->setStill(m_poster);
        // Made for videos alone, so a null m_pip is how the later code recognises a sound.
        m_pip = new VideoPiP(m_player.get(), m_videoWidget, this);
        connect(m_pip, &VideoPiP::changed, this, &MediaView::layoutParts);
        if (m_inputs.focus) VideoPiP::setMainCurrent(m_pip);
        if (m_inputs.slot) m_inputs.slot->setCurrent(m_pip);
    }

    const QColor ink = m_inputs.video ? QColor(Qt::white) : QColor(0x48, 0x48, 0x4A);
    m_bar = new ControlBar(m_inputs.video, this);
    m_bar->setObjectName(QStringLiteral("MediaControls"));
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(6, 0, 12, 0);
    row->setSpacing(8);
    auto* play = new SymbolButton(QStringLiteral("play.fill"), QStringLiteral("Play"), ink, m_bar);
    play->setObjectName(QStringLiteral("MediaPlay"));
    connect(play, &QAbstractButton::clicked, this, &MediaView::playOrPause);
    m_play = play;
    row->addWidget(m_play);
    m_position = new QSlider(Qt::Horizontal, m_bar);
    // An empty range keeps the slider at its start until syncControls learns the duration.
    m_position->setRange(0, 0);
    m_position->setAccessibleName(QStringLiteral("Position"));
    row->addWidget(m_position, 1);
    m_time = new QLabel(QStringLiteral("0:00"), m_bar);
    m_time->setFont(interFont(12.1, 500));
    m_time->setStyleSheet(m_inputs.video ? QStringLiteral("color: white;") : QStringLiteral("color: #48484A;"));
    // Room for the widest usual text is reserved from the start, so the slider beside it does not
    // change length as the digits do.
    m_time->setMinimumWidth(QFontMetrics(m_time->font()).horizontalAdvance(QStringLiteral("00:00 / 00:00")) + 2);
    row->addWidget(m_time);
    if (m_pip) {
        auto* pipButton = new SymbolButton(QStringLiteral("pip.enter"), QStringLiteral("Picture in Picture"), ink, m_bar);
        connect(pipButton, &QAbstractButton::clicked, this, [this] {
            if (m_pip) m_pip->toggle();
        });
        row->addWidget(pipButton);
    }
    // The callbacks are set before setSource, so an error raised while the file is opened is
    // heard, and after the slider, label and button exist, because syncControls uses them
    // untested.
    m_player->failed = [this](const QString& why) {
        log(QStringLiteral("media: %1 failed: %2").arg(m_inputs.url.section(u'/', -1), why));
        m_player->stop();
        sayCannotPlay(m_inputs.video ? QStringLiteral("This video can’t be played here.")
                                     : QStringLiteral("This sound can’t be played here."));
    };
    m_player->changed = [this] { syncControls(); };
    // sliderMoved comes from the user's dragging and not from setValue, so the updates in
    // syncControls do not come back as seeks.
    connect(m_position, &QSlider::sliderMoved, m_player->object(), [this](int at) { m_player->setPosition(at); });
    m_player->setSource(QUrl::fromLocalFile(m_inputs.url));
    // Widgets added to a parent that is already visible stay hidden until shown. A sound has no
    // video surface and a view with sound output has no note, hence the test.
    for (QWidget* part :
         {static_cast<QWidget*>(m_videoWidget), static_cast<QWidget*>(m_bar), static_cast<QWidget*>(m_soundNote)})
        if (part) part->show();
    syncControls();
}

void MediaView::playOrPause()
{
    if (!m_player) return;
    // Anything but playing, so paused and stopped alike, leads to a start.
    if (m_player->state() == MediaPlayer::State::playing) {
        m_player->pause();
    } else if (m_silent && !m_natural) {
        // Nothing would keep the clock: with no sound output and no picture
        // the player would sit in Pause at 0:00, so it is not started.
        log(QStringLiteral("media: cannot play %1: no sound output").arg(m_inputs.url.section(u'/', -1)));
        sayCannotPlay(QStringLiteral("This sound can’t play: this Mac has no sound output."));
    } else {
        m_player->play();
    }
}

// Uses the one note under the player for every such message, so a new sentence replaces the one
// about missing sound output. The note is made on first need and must exist before layoutParts,
// which places it; syncControls then brings the button in line with the player's state.
void MediaView::sayCannotPlay(const QString& sentence)
{
    if (!m_soundNote) m_soundNote = makeNote(this);
    m_soundNote->setText(platformWords(sentence));
    m_soundNote->show();
    layoutParts();
    syncControls();
}

// Copies the player's state into the controls, at each change the player reports and after a
// failure. The slider counts milliseconds in an int, which lasts for about 24 days of playing
// time.
void MediaView::syncControls()
{
    if (!m_player) return;
    const qint64 duration = m_player->duration(), position = m_player->position();
    // The range goes first, because setValue clamps to the range in force.
    m_position->setRange(0, static_cast<int>(duration));
    // While the user holds the handle the player's position is not written to it, or it would jump
    // back from under the pointer.
    if (!m_position->isSliderDown()) m_position->setValue(static_cast<int>(position));
    // Until the duration is known, the position stands alone.
    m_time->setText(duration > 0 ? durationText(position / 1000.0) + QStringLiteral(" / ") + durationText(duration / 1000.0)
                                 : durationText(position / 1000.0));
    const bool playing = m_player->state() == MediaPlayer::State::playing;
    // The cast holds because buildPlayer stores a SymbolButton in m_play.
    static_cast<SymbolButton*>(m_play)->setSymbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
                                                  playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

// Used by layoutParts and paintEvent alike, so the black box lies exactly under the video surface.
// toAlignedRect rounds outwards to whole pixels.
QRect MediaView::boxRect() const
{
    const double bottom = mapTo(window(), QPoint(0, height())).y();
    const QSizeF box = videoBox(size(), bottom, m_natural);
    return QRectF(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box).toAlignedRect();
}

// Places each part that exists and sets what is visible, so it can be called again after any
// change. Without a player, the loading sign and the failure notice fill the view and nothing else
// is placed.
void MediaView::layoutParts()
{
    if (m_loading) m_loading->setGeometry(rect());
    if (m_failure) m_failure->setGeometry(rect());
    if (!m_player) {
        update();
        return;
    }
    if (m_inputs.video) {
        const QRect box = boxRect();
        // While the video plays in its own window, the surface and the bar are hidden and the note
        // takes the box.
        const bool away = m_pip && m_pip->active();
        m_videoWidget->setGeometry(box);
        m_videoWidget->setVisible(!away);
        // The bar lies inside the box, 12 in from its sides and bottom: for a box with left 148,
        // width 704 and bottom 547 it starts at 160, 505 and is 680 wide.
        m_bar->setGeometry(box.left() + 12, box.bottom() - 12 - static_cast<int>(barHeight), box.width() - 24,
                           static_cast<int>(barHeight));
        // Made the first time the video leaves, then kept and shown or hidden.
        if (away && !m_note) m_note = new FloatingNote(m_pip, this);
        if (m_note) {
            m_note->setGeometry(box);
            // Hidden already while the video is on its way back, before the surface is shown
            // again.
            m_note->setVisible(away && !m_pip->returning());
            m_note->raise();
        }
        if (m_note) m_note->raise();
        // Raised after the note, so the controls end up on top of the stack.
        m_bar->raise();
        m_bar->setVisible(!away);
        if (m_soundNote) placeSoundNote(box.bottom() + 8);
    } else {
        // The sound card: the note symbol above the player row.
        const double cardWidth = std::min(633.6, width() - 52.8);
        // Top margin, symbol, gap, bar and bottom margin: 157.6 in all. paintEvent repeats the
        // card's sums, so a change here has to be made there too, or the bar leaves its card.
        const double cardHeight = 35.2 + 44 + 22 + barHeight + 26.4;
        const QRectF card((width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight);
        m_bar->setGeometry(QRectF(card.left() + 26.4, card.bottom() - 26.4 - barHeight, card.width() - 52.8, barHeight)
                               .toAlignedRect());
        m_bar->show();
        if (m_soundNote) placeSoundNote(static_cast<int>(std::lround(card.bottom() + 8.8)));
    }
    update();
}

void MediaView::placeSoundNote(int top)
{
    // Centred under the player, as wide as the sentence wants when the view
    // has the room: a narrow video box would cut it.
    const int wanted = m_soundNote->sizeHint().width() + 8;
    // At least 20 stays free on each side: in a view 400 wide, a sentence wanting 450 gets 360 and
    // starts at 20.
    const int w = std::min(wanted, std::max(0, width() - 40));
    m_soundNote->setGeometry((width() - w) / 2, top, w, 22);
}

void MediaView::resizeEvent(QResizeEvent*)
{
    layoutParts();
}

void MediaView::hideEvent(QHideEvent*)
{
    // A video leaves what happens on hiding to its VideoPiP, since it may be playing in a window
    // of its own; a sound has none and is paused.
    if (m_pip) m_pip->letGo();
    else if (m_player) m_player->pause();
}

void MediaView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), paperGrey);
    // Until the load is done, and when nothing can play, the plain grey is the whole picture; the
    // child widgets show the rest.
    if (!m_ready || m_unplayable) return;
    p.setRenderHint(QPainter::Antialiasing);
    if (m_inputs.video) {
        QPainterPath box;
        box.addRoundedRect(QRectF(boxRect()), boxRadius, boxRadius);
        // Seen around the picture wherever the video surface on top leaves the box uncovered.
        p.fillPath(box, Qt::black);
        return;
    }
    const double cardWidth = std::min(633.6, width() - 52.8);
    const double cardHeight = 35.2 + 44 + 22 + barHeight + 26.4;
    const QRectF card((width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight);
    p.setPen(Qt::NoPen);
    // A faint copy of the card, 2.2 lower, serves as its shadow and must be drawn before the white
    // card covers most of it.
    p.setBrush(QColor(0, 0, 0, 10));
    p.drawRoundedRect(card.translated(0, 2.2), boxRadius, boxRadius);
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, boxRadius, boxRadius);
    p.setPen(QPen(QColor(0, 0, 0, 15), 1));
    p.setBrush(Qt::NoBrush);
    // Moved in by half the pen's width, so that the line of 1 lies wholly within the card's edge;
    // the radius shrinks by the same half to stay parallel.
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), boxRadius - 0.5, boxRadius - 0.5);
    // The symbol's 44-high box starts 35.2 below the card's top, which leaves the gap of 22 above
    // the bar.
    Symbols::draw(p, QRectF(card.center().x() - 22, card.top() + 35.2, 44, 44), QStringLiteral("music.note"), iconGrey,
                  37.4);
}

} // namespace corbelia
