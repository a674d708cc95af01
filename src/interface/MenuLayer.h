#pragma once

#include "interface/Animated.h"
#include "interface/MenuCenter.h"

#include <QPointer>
#include <QWidget>
#include <vector>

namespace corbelia {

class AnimationPump;

// The look of a menu's surface: dark glass, a light card, or an opaque dark
// plate (solid wins over light).
enum class MenuLook { glass, light, solid };
MenuLook menuLook(bool light, bool solid);
// CORBELIA_MENU_STANDIN is exactly "1": a closing menu's glass shows its
// solid substitute.
bool menuStandIn();

// Where each row of a panel goes, worked out once per drawing.
struct MenuRowFrame {
    int entry = 0;
    QRectF frame;  // in the panel's content coordinates
};

// One menu drawn: its entries in a column on the menu's surface, items as
// rows with icon, title, detail, hint, check, switch and submenu arrow; a
// scrolling form once the menu is taller than its room.
class MenuPanel : public QWidget {
    Q_OBJECT
public:
    MenuPanel(bool submenu, QWidget* parent);
    void setMenu(const std::vector<MenuEntry>& entries, double width, std::optional<double> maxHeight, double limit,
                 bool light, bool solid);
    // The surface's size (the widget adds room for its shadows).
    QSizeF panelSize() const;
    QRectF surfaceRect() const;  // in widget coordinates
    const std::vector<MenuRowFrame>& rows() const { return m_rows; }
    bool tall() const { return m_tall; }
    bool scrolls() const { return m_maxHeight.has_value() || m_tall; }
    double scroll() const { return m_scroll; }
    bool slot() const { return m_slot; }
    bool lit(const MenuItem& item) const;
    // The drawing scale and opacity of the opening animation.
    void setOpening(double scale, double opacity, QPointF unitAnchor);

    static constexpr double shadowRoom = 56;
    static constexpr double rowHeight = 35.2;
    static constexpr double padding = 6.6;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void moveEvent(QMoveEvent*) override;

private:
    void relayout();
    void reportRowFrames();
    void keepHighlightInView();
    const MenuEntry* entryAt(QPointF p, int* index = nullptr) const;
    QPointF toContent(QPointF widgetPoint) const;

    bool m_submenu;
    std::vector<MenuEntry> m_entries;
    double m_width = 220;
    std::optional<double> m_maxHeight;
    double m_limit = 1000;
    bool m_light = false, m_solid = false;
    bool m_tall = false;
    bool m_slot = false;
    double m_contentHeight = 0;
    double m_scroll = 0;
    std::vector<MenuRowFrame> m_rows;
    std::vector<QWidget*> m_custom;
    std::optional<NodeColor> m_swatchHover;
    QString m_hoverRow;
    double m_openScale = 1, m_openOpacity = 1;
    QPointF m_openAnchor;
};

// The overlay that draws the open menu and its submenu above the window,
// placed against their anchors, and reports their frames to the center.
class MenuLayer : public QWidget {
    Q_OBJECT
public:
    explicit MenuLayer(QWidget* window);
    MenuPanel* mainPanel() const { return m_main; }
    MenuPanel* subPanel() const { return m_sub; }
    // The canvas registers its foot band (the dock and zoom control).
    static void setFootBand(std::function<std::vector<QRectF>()> foot);
    bool animating() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void placePanels();

    QPointer<QWidget> m_window;
    MenuPanel* m_main;
    MenuPanel* m_sub;
    int m_mount = -1;
    Animated m_open{0};    // 0 at rest before opening, 1 opened
    Animated m_fade{1};    // closing fade of the main panel
    Animated m_shrink{1};  // closing scale
    Animated m_subFade{0};
    AnimationPump* m_pump;
    QString m_subParent;
};

} // namespace corbelia

namespace corbelia {
// How a row's width is shared between its title and its detail: the title
// up to 70 %, the detail the rest after a 6.6 gap (0 when nothing is left).
struct TitleDetailSplit {
    double title, detail;
};
TitleDetailSplit titleDetailSplit(double width, double titleIdeal, double detailIdeal);
} // namespace corbelia
