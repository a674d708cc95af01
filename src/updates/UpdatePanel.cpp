/*
 * Draws the card that offers an update or tells what a finished one brought, and the layer that
 * fades it in and out over the window. The layer listens to the controller's changed signal and
 * compares its panel with the one on show; a new panel builds a card, an empty one fades it away.
 * The card's buttons and keys do not hide it themselves: they act on the controller, and the layer
 * follows. During a fade the real card is hidden and a picture of it is painted in its place;
 * settle brings the real card forward or deletes it.
 */
#include "updates/UpdatePanel.h"

#include "interface/Accessibility.h"
#include "interface/Buttons.h"
#include "interface/Effects.h"
#include "interface/EventMonitor.h"
#include "interface/Fonts.h"
#include "interface/Motion.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "interface/WindowServices.h"

#include <QAccessible>
#include <QApplication>
#include <QDate>
#include <QPixmap>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QAbstractButton>
#include <QRegularExpression>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace corbelia {

namespace {

QColor accentDeep()
{
    return {0, 102, 204};
}

QColor inkBody()
{
    return {72, 72, 74};
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QFont tracked(QFont font, double tracking)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

} // namespace

// Text that wraps onto as many lines as it needs, never cut, with extra
// space between its lines.
class UpdatePanel::Text : public QWidget {
public:
    Text(const QString& text, const QFont& font, const QColor& color, double lineSpacing = 0, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_text(text)
        , m_font(font)
        , m_color(color)
        , m_spacing(lineSpacing)
    {
        // The height depends on the width, so layouts have to ask heightForWidth. Going by the
        // one-line height of sizeHint instead, they would cut a wrapped text.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAccessibleName(text);
    }
    bool hasHeightForWidth() const override { return true; }
    // Measuring and painting go through the same lay, so both break the lines at the same places.
    // Rounding up keeps the last line from losing a fraction of a pixel.
    int heightForWidth(int width) const override { return static_cast<int>(std::ceil(lay(width, nullptr))); }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(m_font);
        // The extra pixel keeps the text on one line at its natural width despite rounding.
        const int natural = static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))) + 1;
        return {natural, heightForWidth(natural)};
    }
    QSize minimumSizeHint() const override { return {40, heightForWidth(40)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(m_color);
        lay(width(), &p);
    }

private:
    // Lays the text out at `width`; draws it when given a painter. Returns
    // the height.
    double lay(int width, QPainter* painter) const
    {
        double y = 0;
        bool first = true;
        // QTextLayout does not break at a newline character, so each paragraph gets a layout of
        // its own while y runs on through them all.
        for (const QString& paragraph : m_text.split(u'\n')) {
            QTextLayout layout(paragraph, m_font);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                if (!first) y += m_spacing;
                first = false;
                line.setLineWidth(std::max(1, width));
                line.setPosition(QPointF(0, y));
                y += line.height();
            }
            layout.endLayout();
            // The lines already carry their y from setPosition, so the layout is drawn from the
            // origin; adding y here would shift later paragraphs twice.
            if (painter) layout.draw(painter, QPointF(0, 0));
        }
        return y;
    }

    QString m_text;
    QFont m_font;
    QColor m_color;
    double m_spacing;
};

// The capsule above the headline: "New update" or "Updated".
class UpdatePanel::Badge : public QWidget {
public:
    Badge(const QString& text, const QColor& tint, const QColor& ink, QWidget* parent)
        : QWidget(parent)
        , m_text(text)
        , m_tint(tint)
        , m_ink(ink)
    {
        const double textWidth = QFontMetricsF(font()).horizontalAdvance(text);
        // The text gets 10 pixels on either side: a width of 71.3 makes a badge 92 wide after
        // rounding up.
        setFixedSize(static_cast<int>(std::ceil(textWidth + 20)), 24);
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Effects::capsule(QRectF(rect())), withAlpha(m_tint, 0.10));
        p.setFont(font());
        p.setPen(m_ink);
        p.drawText(QRectF(rect()), Qt::AlignCenter, m_text);
    }

private:
    // Hides QWidget::font inside this class, so the constructor measures with the same font that
    // paintEvent draws with.
    static QFont font() { return interFont(13.2, 600); }
    QString m_text;
    QColor m_tint;
    QColor m_ink;
};

// One item: its symbol on a pale tile, the title, and the detail below.
class UpdatePanel::Row : public QWidget {
public:
    Row(const ReleaseNotes::Item& item, QWidget* parent)
        : QWidget(parent)
        , m_icon(item.icon)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        m_tile = new QWidget(this);
        m_tile->setFixedSize(32, 32);
        // The tile is a plain widget without a paint method; its paint events come to eventFilter
        // below, and the row draws the symbol on it.
        m_tile->installEventFilter(this);
        // The row's own accessible name already gives the title and the detail, so the tile is
        // kept out of what a screen reader meets.
        Accessibility::hide(m_tile);
        row->addWidget(m_tile, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(new Text(item.title, interFont(15.4, 600), Theme::ink(), 0, this));
        texts->addWidget(new Text(item.detail, interFont(14.3, 400), inkBody(), 2, this));
        row->addLayout(texts, 1);
        setAccessibleName(item.title + QStringLiteral(", ") + item.detail);
        Accessibility::setTraits(this, {QAccessible::StaticText, false, true});
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_tile || event->type() != QEvent::Paint) return false;
        QPainter p(m_tile);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(m_tile->rect());
        p.fillPath(Effects::continuousRect(box, 9), withAlpha(Theme::accent(), 0.09));
        Symbols::draw(p, box, m_icon, Theme::accent(), 14);
        // Returning true ends the event here; other events, and those of other widgets, pass on
        // unchanged.
        return true;
    }

private:
    QString m_icon;
    QWidget* m_tile;
};

// "Everything that changed" with its arrow, darker under the pointer.
class UpdatePanel::LinkButton : public QAbstractButton {
public:
    LinkButton(const QString& title, std::function<void()> action, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(interFont(14.3, 500));
        // The 4 is the gap before the arrow and the 12 its box, the same numbers paintEvent places
        // them with; they have to change together, or the arrow is cut.
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 4 + 12)),
                static_cast<int>(std::ceil(metrics.height()))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = underMouse() ? Theme::ink() : Theme::inkSecondary();
        p.setOpacity(isDown() ? 0.7 : 1.0);
        const QFont font = interFont(14.3, 500);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRectF(0, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        Symbols::draw(p, QRectF(textWidth + 4, 0, 12, height()), QStringLiteral("arrow.up.right"), color, 10);
    }
    // paintEvent picks its colour from underMouse, so the pointer's coming and going each need a
    // repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

// Builds the whole card once for one panel. Nothing here updates it later: for a changed panel the
// layer makes a new card.
UpdatePanel::UpdatePanel(Updates& updates, const Updates::Panel& panel, QWidget* parent)
    : QWidget(parent)
    , m_updates(updates)
    , m_panel(panel)
{
    setObjectName(QStringLiteral("UpdatePanel"));
    setAccessibleName(panel.notes.headline);
    Accessibility::setTraits(this, {QAccessible::Dialog, true, false});
    const bool updated = panel.kind == Updates::Panel::Kind::updated;
    const ReleaseNotes& notes = panel.notes;
    setFixedWidth(static_cast<int>(cardWidth));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(int(cardInset), int(cardInset), int(cardInset), int(cardInset));
    column->setSpacing(0);
    if (updated)
        column->addWidget(new Badge(QStringLiteral("Updated"), Theme::success(), Theme::success(), this), 0, Qt::AlignLeft);
    else
        column->addWidget(new Badge(QStringLiteral("New update"), Theme::accent(), accentDeep(), this), 0, Qt::AlignLeft);
    column->addSpacing(14);
    // The tracking is -2% of the size: 24.2 × -0.02 = -0.484. A new headline size needs a new
    // value, since the spacing is absolute.
    auto* headline = new Text(notes.headline, tracked(interFont(24.2, 700), -0.484), Theme::ink(), 0, this);
    headline->setObjectName(QStringLiteral("UpdatePanelHeadline"));
    Accessibility::setTraits(headline, {QAccessible::Heading, false, false});
    column->addWidget(headline);
    column->addSpacing(4);
    column->addWidget(new Text(versionLine(notes), interFont(14.3, 400), Theme::inkSecondary(), 0, this));
    column->addSpacing(22);
    auto* items = new QVBoxLayout;
    items->setSpacing(16);
    for (const ReleaseNotes::Item& item : notes.items) items->addWidget(new Row(item, this));
    column->addLayout(items);
    // Without further fixes the line is left out together with the space above it.
    if (const std::optional<QString> fixes = fixesLine(notes.fixesShown())) {
        column->addSpacing(16);
        auto* indented = new QHBoxLayout;
        // 46 is the row's 32-pixel tile plus its 14-pixel gap, which lines this text up with the
        // titles above.
        indented->setContentsMargins(46, 0, 0, 0);
        indented->addWidget(new Text(*fixes, interFont(14.3, 400), Theme::inkSecondary(), 0, this));
        column->addLayout(indented);
    }
    column->addSpacing(26);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // After an update the card has a link and Continue; before one it has Later and Update now.
    // The choice matches what Return does in handleKey.
    if (updated) {
        buttons->addWidget(new LinkButton(QStringLiteral("Everything that changed"), [this] { openReleaseNotes(); }, this),
                           0, Qt::AlignVCenter);
        buttons->addStretch(1);
        auto* proceed = new AccentButton(QStringLiteral("Continue"), Theme::accent(), true, [this] { close(); }, this);
        proceed->setObjectName(QStringLiteral("UpdatePanelContinue"));
        buttons->addWidget(proceed, 0, Qt::AlignVCenter);
    } else {
        auto* note = new Text(QStringLiteral("Corbelia restarts in a moment. Your work is kept."), interFont(13.75, 400),
                              Theme::inkSecondary(), 0, this);
        buttons->addWidget(note, 1, Qt::AlignVCenter);
        buttons->addSpacing(8);
        auto* later = new GlassSecondaryButton(QStringLiteral("Later"), Theme::ink(), true, [this] { close(); }, this);
        later->setObjectName(QStringLiteral("UpdatePanelLater"));
        buttons->addWidget(later, 0, Qt::AlignVCenter);
        auto* now = new AccentButton(QStringLiteral("Update now"), Theme::accent(), true, [this] { updateNow(); }, this);
        now->setObjectName(QStringLiteral("UpdatePanelUpdateNow"));
        buttons->addWidget(now, 0, Qt::AlignVCenter);
    }
    column->addLayout(buttons);
    // The wrapped texts make the height depend on the width, so it is worked out for the card's
    // fixed width. The size has to be right before the card is ever shown, because the layer
    // centres it and takes its picture while it is hidden.
    setMinimumHeight(column->totalHeightForWidth(int(cardWidth)));
    resize(int(cardWidth), column->totalHeightForWidth(int(cardWidth)));
}

UpdatePanel::~UpdatePanel()
{
    // The monitor's callback holds this card, so it must not outlive it, even when the card is
    // deleted without a hide event.
    removeKeyMonitor();
}

QString UpdatePanel::versionLine(const ReleaseNotes& notes)
{
    QStringList parts{QStringLiteral("Corbelia ") + notes.version};
    // A date that is absent or unreadable leaves the version alone: "Corbelia 1.5" instead of
    // "Corbelia 1.5 · March 14, 2026".
    if (notes.date)
        if (const std::optional<QString> date = displayDate(*notes.date)) parts << *date;
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> UpdatePanel::displayDate(const QString& text)
{
    // The notes' date has a fixed form and is read with the C locale; the user's locale comes in
    // only for showing it.
    const QDate date = QLocale::c().toDate(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) return std::nullopt;
    // The locale's long date without its weekday: "March 14, 2026".
    QString format = QLocale().dateFormat(QLocale::LongFormat);
    // Takes the weekday with the commas and spaces after it: "dddd, MMMM d, yyyy" becomes "MMMM d,
    // yyyy". The trim below removes a space left behind where the weekday stood last.
    format.remove(QRegularExpression(QStringLiteral("dddd[,\\s]*")));
    return QLocale().toString(date, format.trimmed());
}

std::optional<QString> UpdatePanel::fixesLine(qint64 count)
{
    // Zero or a negative count gives no line at all, 1 has its own singular wording, and 3 gives
    // "Plus 3 smaller fixes."
    if (count <= 0) return std::nullopt;
    if (count == 1) return QStringLiteral("Plus a smaller fix.");
    return QStringLiteral("Plus ") + QString::number(count) + QStringLiteral(" smaller fixes.");
}

void UpdatePanel::close()
{
    // The card stays until the layer's refresh finds the panel empty; it then takes the picture
    // for the fade before hiding the card.
    m_updates.setPanel(std::nullopt);
}

void UpdatePanel::updateNow()
{
    m_updates.restartNow();
}

void UpdatePanel::openReleaseNotes()
{
    Updates::openReleaseNotes(m_panel.notes.version);
}

bool UpdatePanel::handleKey(const QKeyEvent* event)
{
    // A modal window's keys are its own; and so are other windows'.
    if (QApplication::activeModalWidget()) return false;
    // A key with no focused widget at all still counts as this window's.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() != window()) return false;
    if (!m_updates.panel()) return false;
    const bool updated = m_panel.kind == Updates::Panel::Kind::updated;
    // Keeps just the four modifiers that matter. Enter on the number pad comes with
    // KeypadModifier, which would otherwise count as held and keep the key from working.
    const Qt::KeyboardModifiers held = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                             Qt::AltModifier | Qt::MetaModifier);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A shortcut such as Ctrl+Return is left to others, whereas Escape below closes the card
        // whatever is held.
        if (held) return false;
        if (updated)
            close();
        else
            updateNow();
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return false;
    }
}

void UpdatePanel::installKeyMonitor()
{
    // A show event may come more than once; a second monitor would lose the pointer to the first,
    // and that one could no longer be removed.
    if (m_keys) return;
    m_keys = new EventMonitor({QEvent::KeyPress}, [this](QEvent* event) {
        return handleKey(static_cast<QKeyEvent*>(event));
    });
}

void UpdatePanel::removeKeyMonitor()
{
    if (m_keys) m_keys->remove();
    // Cleared so that a second call, as from the destructor after a hide event, does nothing.
    m_keys = nullptr;
}

void UpdatePanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Keys are watched while the real card is visible. During a fade it is hidden behind its
    // picture, so Return cannot start an update before the card has fully arrived.
    installKeyMonitor();
}

void UpdatePanel::hideEvent(QHideEvent* event)
{
    removeKeyMonitor();
    QWidget::hideEvent(event);
}

void UpdatePanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = Effects::continuousRect(QRectF(rect()), cardCorner);
    p.fillPath(shape, Theme::surface());
    // The edge line inside the shape.
    p.setPen(QPen(Theme::hairline(), 1));
    p.setBrush(Qt::NoBrush);
    // A 1-pixel pen straddles its path, so half a pixel of inset keeps the line within the card.
    // The corner radius shrinks by the same half to stay parallel to the edge.
    p.drawPath(Effects::continuousRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cardCorner - 0.5));
}

UpdatePanelLayer::UpdatePanelLayer(Updates& updates, QWidget* parent)
    : QWidget(parent)
    , m_updates(updates)
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("UpdatePanelLayer"));
    m_fade->setEasingCurve(curveB());
    // m_shown runs from 0 (gone) to 1 (fully there) and is what paintEvent takes its opacity and
    // scale from.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toDouble();
        update();
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this] { settle(); });
    connect(&m_updates, &Updates::changed, this, [this] { refresh(); });
    hide();
    // A panel set before this layer existed gave it no signal, so it is picked up here; the layer
    // stays hidden if there is none.
    refresh();
}

void UpdatePanelLayer::refresh()
{
    const std::optional<Updates::Panel>& panel = m_updates.panel();
    // The signal may come while the panel is the same; going on would rebuild the card and lose
    // its focus and pressed buttons.
    if (panel == m_showing) return;
    m_showing = panel;
    if (!panel) {
        // The picture stands in for the card while it fades. The hidden card is kept until settle,
        // because paintEvent still takes the frame from its geometry.
        if (m_card) m_picture = m_card->grab();
        if (m_card) m_card->hide();
        fadeTo(false);
        return;
    }
    // A new value while the card is up replaces its content.
    delete m_card;
    m_card = new UpdatePanel(m_updates, *panel, this);
    // Hidden explicitly, or showing the layer below would show its child as well, at full strength
    // before the fade.
    m_card->hide();
    // The layer covers its whole parent, and place needs that size to centre the card.
    if (parentWidget()) setGeometry(parentWidget()->rect());
    show();
    WindowServices::raiseLayer(this);
    place();
    // A card already fully there is replaced on the spot. If a fade is under way in either
    // direction, the new card gets a picture and fades in from the strength reached.
    if (m_shown >= 1.0 && !m_fade->state()) {
        m_card->show();
        return;
    }
    m_picture = m_card->grab();
    fadeTo(true);
}

void UpdatePanelLayer::fadeTo(bool in)
{
    m_fade->stop();
    // Starting from the present value lets a fade turn round midway: a card closed at 0.4 fades
    // from 0.4 to 0 without a jump.
    m_fade->setStartValue(m_shown);
    m_fade->setEndValue(in ? 1.0 : 0.0);
    // 190 ms, stretched by slowMotion; at least 1 so that the animation still runs and its
    // finished signal reaches settle.
    m_fade->setDuration(std::max(1, static_cast<int>(std::lround(190 * slowMotion()))));
    m_fade->start();
}

void UpdatePanelLayer::settle()
{
    // The picture goes at the end of either fade. From then on paintEvent draws just the shadows,
    // at full size, behind the real card.
    m_picture = QPixmap();
    if (m_showing && m_card) {
        // Showing the card also installs its key monitor, by way of its show event.
        m_card->show();
    } else if (!m_showing) {
        // Gone: the card goes with it, and the window has its clicks back.
        delete m_card;
        m_card = nullptr;
        hide();
    }
    update();
}

void UpdatePanelLayer::place()
{
    if (!m_card) return;
    const QSize size = m_card->size();
    // Centres the card in whole pixels: one 500 high in a layer 800 high starts at 150. The
    // repaint moves the shadows along, as they are drawn by the layer.
    m_card->move((width() - size.width()) / 2, (height() - size.height()) / 2);
    update();
}

void UpdatePanelLayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void UpdatePanelLayer::mousePressEvent(QMouseEvent* event)
{
    // The backdrop: a click anywhere beside the card closes it.
    event->accept();
    // While the card fades out there is no panel left to clear, but the click is still taken and
    // does not reach the window beneath.
    if (m_showing) m_updates.setPanel(std::nullopt);
}

void UpdatePanelLayer::paintEvent(QPaintEvent*)
{
    if (!m_card || m_shown <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // While it comes and goes the card is one picture, faded and scaled
    // about its centre with its shadows.
    const QRectF frame(m_card->geometry());
    // Grows from 0.96 and sinks to 0.97; under reduced motion only fades.
    const double from = reduceMotion() ? 1.0 : (m_showing ? 0.96 : 0.97);
    // Coming in, a half-finished fade gives 0.96 + 0.04 × 0.5 = 0.98. Without a picture the scale
    // is 1, so the shadows fit the real card, which is not scaled.
    const double scale = m_picture.isNull() ? 1.0 : from + (1 - from) * m_shown;
    // Moves the centre to the origin, scales, and moves it back; scaling alone would pull the card
    // towards the layer's top left corner.
    p.translate(frame.center());
    p.scale(scale, scale);
    p.translate(-frame.center());
    p.setOpacity(m_shown);
    const QPainterPath shape = Effects::continuousRect(frame, UpdatePanel::cardCorner);
    // The shadows reach beyond the card's rectangle, where the card itself cannot paint, so the
    // layer draws them, both during a fade and afterwards.
    Effects::shadow(p, shape, QColor::fromRgbF(0, 0, 0, 0.06f), 2, QPointF(0, 1));
    Effects::shadow(p, shape, QColor::fromRgbF(0, 0, 0, 0.14f), 40, QPointF(0, 18));
    if (!m_picture.isNull()) p.drawPixmap(frame.topLeft(), m_picture);
}

} // namespace corbelia
