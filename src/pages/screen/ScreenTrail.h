#pragma once

#include "library/Node.h"
#include "pages/screen/ScreenTrailPlan.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <limits>

namespace corbelia {

class ChromeCanvas;
class CrumbTitle;
class GlassCircle;
class GlassPill;
class Library;
class SpacePill;

// The breadcrumb of one item in the header of a full-window item: its
// ancestor folders from the top of the space, then the item itself, in one
// glass pill. When they do not fit, the levels below the top folder fold
// into a "…" crumb whose menu lists them. The item's own crumb renames it
// in place. The chain is read from the model's library, which outlives the
// trail.
class ItemTrail : public QWidget {
    Q_OBJECT
public:
    ItemTrail(ChromeCanvas& model, Node node, std::function<void(const QString&)> openFolder, QWidget* parent = nullptr);
    // Rebuilds for the width offered.
    void setRoom(double room);
    QStringList shownTitles() const { return m_shown; }
    QSize sizeHint() const override;
    // The crumbs folded for these titles in `width`: (first, last) chain
    // positions, (-1, -1) for none, (0, n - 2) when only the item shows.
    static std::pair<int, int> hiddenRange(const QStringList& titles, double width);
    static double crumbWidth(const QString& title, bool last);
    // The item's own crumb, which renames it.
    CrumbTitle* titleCrumb() const;

Q_SIGNALS:
    // The trail took another size: a rename or a move changed its crumbs.
    void sizeChanged();
    // New crumbs were made, each a new stop for Tab.
    void crumbsMade();

private:
    void rebuild();
    ChromeCanvas& m_model;
    Library& m_library;
    Node m_node;
    std::function<void(const QString&)> m_openFolder;
    double m_room = std::numeric_limits<double>::infinity();
    GlassPill* m_pill = nullptr;
    QPointer<CrumbTitle> m_title;
    QStringList m_shown;
    // What the crumbs were made for: the room, and the chain's ids and titles.
    QStringList m_madeFor;
};

// The left part of that header: the canvas chrome's space pill, the round
// Home and Back buttons, dropped as room shrinks, and the item trail, all
// of the model's library.
class ScreenTrail : public QWidget {
    Q_OBJECT
public:
    ScreenTrail(Node node, ChromeCanvas& model, std::function<void()> home, std::function<void()> back,
                std::function<void(const QString&)> openFolder, QWidget* parent = nullptr);
    void setRoom(double room);
    // Where a header holding the trail starts it: right of the window
    // buttons (unless the window is in full screen) and of a menu bar drawn
    // in the window's top strip.
    static double leadingPad(const QWidget* header);
    const ScreenTrailPlan& plan() const { return m_plan; }
    SpacePill* spacePill() const { return m_space; }
    QSize sizeHint() const override;

Q_SIGNALS:
    // The item trail took another size; the header places the trail again.
    void sizeChanged();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    // Puts the trail's stops in the Tab order as drawn, left to right.
    void orderTabs();
    SpacePill* m_space;
    // The pill's width at the last layout; a new width applies from the next.
    double m_spaceWidth = 0;
    GlassCircle* m_home;
    GlassCircle* m_back;
    ItemTrail* m_trail;
    double m_room = std::numeric_limits<double>::infinity();
    ScreenTrailPlan m_plan;
};

} // namespace corbelia
