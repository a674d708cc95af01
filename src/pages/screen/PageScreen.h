#pragma once

#include "library/Node.h"

#include <QPointer>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

namespace corbelia {

class ChromeCanvas;
class GlassButton;
class GlassIconButton;
class GlassPill;
class LayerPopView;
class PageColumn;
class ScreenTrail;

// The header of a page shown full-window: the screen trail on the left;
// on the right, a lock pill while the page is locked and the tools pill
// with Search, References and Page options.
class PageChrome : public QWidget {
    Q_OBJECT
public:
    PageChrome(Node node, ChromeCanvas& model, QWidget* parent = nullptr);
    // Shows the lock pill while the page is locked.
    void setLocked(bool locked);
    std::function<void()> onUnlock;
    // The room left for the trail in a header this wide.
    static double trailRoom(double width, double leading, double toolsWidth, std::optional<double> lockWidth);
    ScreenTrail* trail() const { return m_trail; }
    bool lockWide() const;
    void refresh();

    void goHome();
    void goBack();
    void openPageMenu();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    Node m_node;
    ChromeCanvas& m_model;
    ScreenTrail* m_trail;
    GlassPill* m_lock;
    GlassButton* m_lockButton;
    GlassPill* m_tools;
    GlassIconButton* m_options;
    bool m_locked = false;
};

// One page full-window in place of the canvas: the page's column on its
// paper ground, growing out of the card it was opened from, with the page
// header over the column's top edge.
class PageScreen : public QWidget {
    Q_OBJECT
public:
    PageScreen(Node node, ChromeCanvas& model, std::optional<QPointF> origin, QWidget* parent = nullptr);
    ~PageScreen() override;

    const Node& node() const { return m_node; }
    PageColumn* column() const { return m_column; }
    PageChrome* chrome() const { return m_chrome; }
    bool grown() const { return m_grown; }
    // Grown and done moving.
    bool settled() const;
    // The unit point the page grows from: the origin in this screen, else
    // the centre.
    static QPointF anchor(std::optional<QPointF> origin, QSizeF size);
    static QColor paper();
    void grow();
    // Hides the header while a file is open over the page.
    void setHeaderShown(bool shown);
    // While another screen grows over this one: no header, no clicks.
    void setLeaving(bool leaving);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    Node m_node;
    ChromeCanvas& m_model;
    std::optional<QPointF> m_origin;
    LayerPopView* m_pop;
    QWidget* m_ground;
    PageColumn* m_column;
    PageChrome* m_chrome;
    bool m_grown = false;
    bool m_headerShown = true;
    bool m_leaving = false;
};

} // namespace corbelia
