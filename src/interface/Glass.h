#pragma once

#include "interface/Animated.h"
#include "interface/TooltipCenter.h"

#include <QAbstractButton>
#include <QColor>
#include <QObject>
#include <QPainterPath>
#include <QWidget>
#include <functional>
#include <optional>

namespace corbelia {

class DisplayTicker;
class AnimationPump;
class PressStyle;

// Asks every glass surface of the application for its solid substitute at
// once (the test driver sets it for screenshots).
class GlassProbe : public QObject {
    Q_OBJECT
public:
    static GlassProbe& shared();
    bool standIn() const { return m_standIn; }
    void setStandIn(bool on);
Q_SIGNALS:
    void standInChanged();

private:
    bool m_standIn = false;
};

// The environment values a screen sets on a widget for every glass surface
// below it: "glassStandIn" (the solid substitute) and "glassOff" (no glass
// effect, the other layers stay).
bool glassEnvironment(const QWidget* widget, const char* name);
void setGlassEnvironment(QWidget* widget, const char* name, bool on);

// The dark glass surface: a live blur of what lies behind (where asked),
// the glass (its tint and edge light), the substitute when the window is
// not active or a solid stand-in is asked, then the content on top.
namespace GlassBackground {
bool standsIn(const QWidget* host);
// Draws the layers behind the content. `host` decides the window's active
// state and the environment.
void paint(QPainter& painter, const QWidget* host, const QPainterPath& shape, bool blur);
// The same layers without the blur, for a surface whose glass stays while
// what is on it changes: drawn once into a picture kept for the process
// and copied from it at each paint. `shapeName` with the host's size names
// the shape (the same name and size always make the same shape); the
// picture is drawn anew when the window's activity, the substitutes or the
// theme's tint change. Drawn only within `within` when given (in the
// host's coordinates; nothing when it is empty), on whole pixels one
// rectangle of it at a time.
void paintKept(QPainter& painter, const QWidget* host, const QPainterPath& shape, const QString& shapeName,
               const std::optional<QRegion>& within = std::nullopt);
constexpr double blurRadius = 12.1;
} // namespace GlassBackground

// The floating-panel surface of the formatting bubble, the page's lists,
// menus and toasts: the dark glass with its blur, and a faint sheen along
// the top edge.
void paintBubbleGlass(QPainter& painter, const QWidget* host, const QRectF& rect, double radius);

// A shape scaled about its rectangle's centre (the pressed outline).
QPainterPath pressedShape(const std::function<QPainterPath(const QRectF&)>& base, const QRectF& rect, double scale);

// The capsule container of floating controls: buttons side by side, 2.2
// apart, 44 high (35.2 compact), on its own glass, marked as chrome that
// menus keep clear of.
class GlassPill : public QWidget {
    Q_OBJECT
public:
    explicit GlassPill(bool single = false, bool compact = false, QWidget* parent = nullptr);
    void addItem(QWidget* item);
    double pillHeight() const { return m_compact ? 35.2 : 44.0; }
    double padding() const { return m_single ? 0 : (m_compact ? 2.2 : 4.4); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    void layoutItems();
    bool m_single;
    bool m_compact;
    QList<QWidget*> m_items;
};

// A button in the glass style: a fill of white at 0.22 when active or
// pressed and 0.14 under the pointer, the press look of `PressStyle` (the
// 0.96 shrink and the pointing hand), and optionally its own glass. While
// it holds the keyboard, unless a click put it there, a ring 2 wide runs 2
// inside its shape, clear of an edge it shares with its pill: white at 0.85
// on glass.
class GlassButton : public QAbstractButton {
    Q_OBJECT
public:
    using ShapeFn = std::function<QPainterPath(const QRectF&)>;
    GlassButton(bool active, ShapeFn shape, bool glass, QWidget* parent = nullptr);
    void setActive(bool active);
    bool active() const { return m_active; }
    bool hovered() const { return m_hover; }
    bool quiet() const { return m_quiet; }
    // The fill shown now.
    QColor fill() const;
    // What is drawn inside the shape.
    void setLabelPainter(std::function<void(QPainter&, const QRectF&)> paint) { m_label = std::move(paint); }
    void setDesignSize(QSizeF size);
    QSize sizeHint() const override;
    // A button whose availability comes and goes while it is seen (such as
    // Picture in Picture, with the video) dims and brightens over `seconds`
    // instead of at once.
    void setDimGlide(double seconds) { m_dimSeconds = seconds; }
    // The focus ring is drawn now.
    bool ringShown() const;
    // A button on a light surface rings in the accent instead.
    void setRingColour(const QColor& colour) { m_ring = colour; }

protected:
    // Whether the fill of the active, pressed or hovered state is drawn.
    virtual bool bodyShown() const { return true; }
    // A checkable button's checked state mirrors `active`; a click does not
    // flip it.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void changeEvent(QEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool m_active;
    bool m_byPointer = false; // the keyboard came with a click
    QColor m_ring = QColor::fromRgbF(1, 1, 1, 0.85f);
    ShapeFn m_shape;
    bool m_glass;
    bool m_hover = false;
    bool m_quiet = false;
    PressStyle* m_press;
    Animated m_dim{1.0};
    double m_dimSeconds = 0;
    QSizeF m_size{44, 44};
    std::function<void(QPainter&, const QRectF&)> m_label;
    AnimationPump* m_pump;
};

// A symbol button on a glass pill: the symbol at iconSize x 1.1 in a frame
// of width x 1.1 by height x 1.1, with its tooltip. It reads as a button to
// assistive technologies.
class GlassIconButton : public GlassButton {
    Q_OBJECT
public:
    GlassIconButton(const QString& symbol, const QString& label, double width, double height, double iconSize,
                    bool active, const std::optional<QString>& tip, TooltipSide tipSide,
                    std::function<void()> action, QWidget* parent = nullptr);
    QString symbol() const { return m_symbol; }
    // A button whose meaning flips (on and off again) changes glyph and words.
    void setSymbol(const QString& symbol, const QString& label);

private:
    QString m_symbol;
};

// A pill-shaped glass button with a title after an optional symbol (13.42
// in an 18.7 frame, 6.6 before the title in Inter 14.3 medium), 11 inside
// each end and 35.2 tall, white at 0.96. Active, it is drawn switched on,
// and reads as checked to assistive technologies where it switches
// something on and off; disabled, it shows only its label, at 0.4, with no
// glass.
class GlassTextButton : public GlassButton {
    Q_OBJECT
public:
    GlassTextButton(const QString& title, const std::optional<QString>& symbol, bool disabled, bool active,
                    std::function<void()> action, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    std::optional<QString> symbol() const { return m_symbol; }
    void setTitle(const QString& title);
    void setDisabled(bool disabled) { setEnabled(!disabled); }
    // A button that switches something on and off (Sketch) reads as a
    // toggle with its checked state; the others are plain buttons.
    void setToggles(bool toggles);
    // The symbol and title as the text buttons draw them, for buttons of the
    // same look.
    static void paintLabel(QPainter& painter, const QRectF& box, const std::optional<QString>& symbol,
                           const QString& title);
    static double labelWidth(const std::optional<QString>& symbol, const QString& title);

protected:
    bool bodyShown() const override { return isEnabled(); }

private:
    QString m_title;
    std::optional<QString> m_symbol;
};

// A free-standing round glass button 44 across with its own glass; its
// tooltip opens below it.
class GlassCircle : public GlassButton {
    Q_OBJECT
public:
    GlassCircle(const QString& symbol, const QString& label, double iconSize, bool active,
                const std::optional<QString>& shortcut, std::function<void()> action, QWidget* parent = nullptr);
};

} // namespace corbelia
