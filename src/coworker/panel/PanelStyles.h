#pragma once

#include "interface/Animated.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPen>
#include <functional>
#include <optional>

namespace corbelia {

class AnimationPump;

// White at an opacity, the inks and fills of the panel's dark glass.
QColor panelWhite(double opacity);
// Inter at a size and a 100..900 weight.
QFont panelFont(double size, int weight = 400);
// The error red of the panel.
QColor panelRed();

// How a panel button fills: `hoverFill` is clear at rest, 0.08 under the
// pointer and 0.14 pressed, and may dim and brighten its label; `softFill`
// always shows its rest fill and colours its label with its two inks.
struct FillStyle {
    enum class Kind { hoverFill, softFill };
    Kind kind = Kind::hoverFill;
    bool circle = false; // else a capsule
    bool brightens = false;
    double rest = 0;
    double hover = 0.08;
    QColor ink;
    QColor hoverInk;

    static FillStyle hoverFill(bool circle, bool brightens);
    static FillStyle softFill(bool circle, double rest, double hover, const QColor& ink, const QColor& hoverInk);
    double fill(bool enabled, bool pressed, bool hovering) const;
    // The label's colour, or none when the label keeps its own.
    std::optional<QColor> labelInk(bool enabled, bool hovering) const;
};

// A button of the panel: an optional symbol, a title and an optional key
// hint on the fill of its style, shrinking to 0.96 while pressed. With
// `swaps` a new title slides in from below while the old one leaves up.
// One made a Tab stop takes the keyboard from Tab, shows a ring while it
// holds it, and is pressed by Space, Return or Enter.
class PanelButton : public QAbstractButton {
    Q_OBJECT
public:
    PanelButton(const FillStyle& style, QWidget* parent = nullptr);
    ~PanelButton() override;

    void setStyle(const FillStyle& style);
    // The symbol's frame is 1.2 times its size unless `frame` says.
    void setSymbol(const std::optional<QString>& symbol, double size = 11, int weight = 600,
                   std::optional<double> frame = std::nullopt);
    void setLabel(const QString& title, const QFont& font);
    void setHint(const std::optional<QString>& hint, const QFont& font);
    // The label's own colour when the style leaves it alone.
    void setLabelInk(const QColor& ink);
    void setSwaps(bool on) { m_swaps = on; }
    void setPadding(double leading, double trailing);
    void setHeightF(double height);
    // Buttons whose label is only a symbol, in a square frame.
    void setSquare(double side);
    // The label's maximum width (longer titles are cut at the end).
    void setMaxTitleWidth(double width)
    {
        m_maxTitle = width;
        updateGeometry();
    }
    void setSpacing(double spacing)
    {
        m_spacing = spacing;
        updateGeometry();
    }
    void setRotation(double radians, bool animated);
    void setTabStop(bool on);
    void setOpacityF(double opacity);
    const QString& label() const { return m_title; }
    bool hovering() const { return m_hover && isEnabled(); }
    QSize sizeHint() const override;
    QSizeF sizeF() const;

Q_SIGNALS:
    // The keyboard came to it.
    void keyboardArrived();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void leaveEvent(QEvent*) override;
    void changeEvent(QEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void pressChanged();
    double labelWidth(const QString& title) const;
    void paintLabel(QPainter& p, const QRectF& box, const QString& title, const QColor& ink) const;

    FillStyle m_style;
    std::optional<QString> m_symbol;
    double m_symbolSize = 11;
    int m_symbolWeight = 600;
    double m_symbolFrame = 13.2;
    QString m_title;
    QFont m_font;
    std::optional<QString> m_hint;
    QFont m_hintFont;
    std::optional<QColor> m_ink;
    bool m_swaps = false;
    QString m_oldTitle;
    Animated m_swap{1.0};
    double m_leading = 0;
    double m_trailing = 0;
    double m_height = 26.4;
    std::optional<double> m_square;
    double m_maxTitle = 1e6;
    double m_spacing = 6.6;
    Animated m_rotation{0.0};
    double m_opacity = 1;
    bool m_hover = false;
    Animated m_scale{1.0};
    AnimationPump* m_pump;
};

} // namespace corbelia

namespace corbelia {
// Return or Enter with no other key held: it presses a control of the
// panel as a click does (as Space does any button), for there is no
// default button in the panel to stand aside for.
bool pressesLikeAClick(const QKeyEvent& event);
// The ring on a control's outline while it holds the keyboard.
QPen focusRingPen();
} // namespace corbelia

namespace corbelia {
// The small capsule link under the recent conversations and in the history
// list: an icon, a title and an optional key hint, dim until hovered.
PanelButton* quietLink(const QString& title, const QString& icon, const std::optional<QString>& hint,
                       std::function<void()> action, QWidget* parent);
} // namespace corbelia

class QAbstractScrollArea;
namespace corbelia {
// A scroll area of the panel: no frame, no scroll bars, and nothing drawn
// behind its content (the panel's glass shows through).
void clearScrollArea(QAbstractScrollArea* area);
} // namespace corbelia

namespace corbelia {
// Fades a view in over `seconds` (times the slow-motion factor) on the
// panel's curve, then takes the effect off again. Call it on a view already
// shown: an effect set before or during the show can be replaced while Qt
// still walks the view's children.
void fadeIn(QWidget* view, double seconds);
} // namespace corbelia
