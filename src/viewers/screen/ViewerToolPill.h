#pragma once

#include "interface/Motion.h"
#include "viewers/screen/ViewerTools.h"

#include <QList>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace corbelia {

class GlassIconButton;
class GlassPill;

// The tool pill at the trailing end of the viewer's header: the plan of
// the screen's state turned into glass buttons, kept in place when only
// their words or states change, and moved when drawings, editing or the
// file's presence come or go. The screen gathers the state and does what a
// button asks. Main thread only; it lives as long as its header.
class ViewerToolPill {
public:
    struct Setup {
        QWidget* header = nullptr; // the row the pill stands in
        // What a pressed button does; it may come after the pill was replaced.
        std::function<void(ViewerTools::Tool)> run;
        // Widgets that end every pill, made for it (a page embed's open buttons).
        std::function<QList<QWidget*>(QWidget* parent)> trailing;
        // A missing file leaves no pill at all (a plain embed).
        bool bareWhenMissing = false;
    };

    explicit ViewerToolPill(Setup setup);
    ViewerToolPill(const ViewerToolPill&) = delete;
    ViewerToolPill& operator=(const ViewerToolPill&) = delete;

    // Plans the pill for `state`; `moreOpen` presses More while its menu is open.
    void sync(const ViewerTools::State& state, bool moreOpen);
    // The next sync makes a new pill even for the same plan: the trailing
    // widgets have changed.
    void renew() { m_renew = true; }

    // The glass shown now: a new set of buttons gets a new pill.
    GlassPill* pill() const { return m_pill; }
    const std::vector<ViewerTools::Button>& plan() const { return m_plan; }
    QWidget* button(ViewerTools::Tool tool) const;
    GlassIconButton* pictureInPictureButton() const { return m_pipButton; }

    // How the pill moves when drawings, editing or the file's presence come
    // (`on`) or go: none with reduced motion.
    static Animation animation(bool on);

private:
    QWidget* make(const ViewerTools::Button& button);
    bool sameShape(const std::vector<ViewerTools::Button>& plan) const;
    // The pill that replaced `old` glides from its width, and its new buttons fade in.
    void playChange(GlassPill* old, const Animation& motion);

    Setup m_setup;
    bool m_renew = false;
    GlassPill* m_pill = nullptr;
    std::vector<ViewerTools::Button> m_plan;
    std::vector<std::pair<ViewerTools::Tool, QWidget*>> m_buttons;
    GlassIconButton* m_pipButton = nullptr;
    // What the pill showed last: drawings on, editing, file missing.
    std::optional<std::array<bool, 3>> m_flags;
};

} // namespace corbelia
