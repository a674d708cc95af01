#pragma once

#include "interface/Animated.h"
#include "interface/MenuCenter.h"
#include "interface/SmallViews.h"

#include <QPointer>
#include <QWidget>
#include <map>
#include <vector>

class QAccessibleInterface;
class QPainter;
class QPainterPath;
class QTimer;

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
    ~MenuPanel() override;
    void setMenu(const std::vector<MenuEntry>& entries, double width, std::optional<double> maxHeight, double limit,
                 bool light, bool solid);
    // The surface's size (the widget adds room for its shadows).
    QSizeF panelSize() const;
    QRectF surfaceRect() const;  // in widget coordinates
    const std::vector<MenuRowFrame>& rows() const { return m_rows; }
    const std::vector<MenuEntry>& entries() const { return m_entries; }
    QWidget* customView(int entry) const { return m_custom[size_t(entry)]; }
    // An entry's frame in the widget's coordinates, as drawn now.
    QRectF entryFrame(int entry) const;
    // The frame of one of the nine colour cells of a swatches entry.
    QRectF swatchCell(int entry, int cell) const;
    // What a click does: an item is chosen; a colour closes the menu, then
    // goes to its owner.
    void choose(int entry);
    void pick(int entry, NodeColor color);
    bool tall() const { return m_tall; }
    bool scrolls() const { return m_maxHeight.has_value() || m_tall; }
    double scroll() const { return m_scroll; }
    bool animating() const;
    bool slot() const { return m_slot; }
    bool lit(const MenuItem& item) const;
    // The drawing scale and opacity of the opening animation.
    void setOpening(double scale, double opacity, QPointF unitAnchor);
    // What the surface casts into the room around it, drawn by the widget
    // just under the panel: the panel itself takes presses only on its
    // surface, and a press in the room reaches what is drawn there.
    void paintShadow(QPainter& painter) const;

    static constexpr double shadowRoom = 56;
    static constexpr double rowHeight = 35.2;
    static constexpr double padding = 6.6;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    // The painter turned and faded for the opening and closing animations.
    void transformForOpening(QPainter& painter) const;
    QPainterPath surfaceShape() const;
    void reportRowFrames();
    void keepHighlightInView();
    const MenuEntry* entryAt(QPointF p, int* index = nullptr) const;
    QPointF toContent(QPointF widgetPoint) const;
    void updateFaces();
    void placeCustom();
    double scrollNow() const;
    void scrollBy(double delta);
    void settleBounce();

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
    // Icons morph and the titles of rows that keep the menu open cross-fade
    // when a refresh changes them; kept by item id.
    struct RowFaces {
        SwapIconFace icon;
        SwapTextFace title;
    };
    std::map<QString, RowFaces> m_faces;
    Animated m_bounce{0};
    double m_pull = 0;  // the wheel's travel past the end, before resistance
    double m_placedBounce = 0; // the pull the custom rows were last placed at
    QTimer* m_bounceBack;
    AnimationPump* m_pump;
    QPointer<QWidget> m_shadow;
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

// Menus speak to assistive technologies: each item, caption and colour
// is an element with its name, role, state and default action; an opening
// menu takes the focus, and the keyboard's highlight moves it to a row.
QAccessibleInterface* menuPanelAccessible(MenuPanel* panel);
void menuOpened(MenuPanel* panel);
// Names the panel of a menu about to open in `window` by what it belongs
// to: its owner, what holds the keyboard when keys opened it at a point, or
// else the control or card under its trigger or its anchor.
void nameMenu(MenuPanel* panel, QWidget* window, const MenuCenter::Open& menu);
void menuClosed(MenuPanel* panel);
// A refresh turned switches or ticks of the panel's rows, shown before as
// `before`: each turn is heard once.
void menuRowsChecked(MenuPanel* panel, const std::vector<MenuEntry>& before);
// A hidden panel has no rows to a reader; those it knew say they are gone.
void menuHidden(MenuPanel* panel);
void menuFocusMoved(MenuPanel* panel);

} // namespace corbelia

namespace corbelia {
// How a row's width is shared between its title and its detail: the title
// up to 70 %, the detail the rest after a 6.6 gap (0 when nothing is left).
struct TitleDetailSplit {
    double title, detail;
};
TitleDetailSplit titleDetailSplit(double width, double titleIdeal, double detailIdeal);
} // namespace corbelia
