#pragma once

#include "panes/Panes.h"

#include <QWidget>

namespace corbelia {

class GlassCircle;
class Library;

// The round back button of a pane's header: it steps the pane back through
// its back stack, or, with none, goes up to the folder that holds what the
// pane shows (without pushing the back stack). The items are the given
// library's.
class PaneBack : public QWidget {
    Q_OBJECT
public:
    struct Target {
        std::optional<QString> nodeID;
        NodeKind kind = NodeKind::folder;
    };
    PaneBack(const Library& library, const Panes::Pane& pane, QWidget* parent = nullptr);
    static Target target(const Library& library, const Panes::Pane& pane);
    static QString label(const Library& library, const Panes::Pane& pane);
    // The button's action; `clickCount` is the current click's count.
    static void run(const Library& library, const Panes::Pane& pane, int clickCount);
    QSize sizeHint() const override;

private:
    GlassCircle* m_button;
};

} // namespace corbelia
