#pragma once

#include "canvas/cards/ShadowTiles.h"

#include <QColor>
#include <QHash>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace corbelia {

class Library;
class PaneCard;
class PaneSeparator;

// The window's content area: the main view and, to its right, the visible
// panes side by side with a divider between neighbouring columns and a ring
// around the active one. The pane model decides which columns show and how
// wide each is; the layout writes back what it laid out. The main view stays
// in the back for the layout's whole life: only its width and visibility
// change as panes come and go. It stands on the window's ground colour,
// which the cards' corners and fades show through. The panes show items of
// the library given, which outlives the layout.
class PanesLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr double radius = 17.6;

    PanesLayout(Library& library, QWidget* main, QWidget* parent = nullptr);
    PaneCard* card(const QString& paneID) const { return m_cards.value(paneID); }
    PaneSeparator* divider(const QString& afterID) const { return m_dividers.value(afterID); }
    const QStringList& shown() const { return m_visible; }
    void relayout();
    // A pane card fades in over 0.15 s when it comes and out over 0.09 s
    // when it goes; true while any does.
    bool fading() const;

    static constexpr double fadeIn = 0.15;
    static constexpr double fadeOut = 0.09;

Q_SIGNALS:
    // The main view's size, or whether it is shown, changed in a layout pass.
    void mainResized();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    class Ring;
    class Frames;
    void relayoutSoon();
    void recordMainFrame();
    // The soft shadow under each pane card.
    static constexpr BoxShadow shadow{17.6, 19.8, 44, -17.6, 0.18};

    Library& m_library;
    QWidget* m_main;
    Ring* m_ring;
    Frames* m_frames;
    QHash<QString, PaneCard*> m_cards;
    QHash<QString, PaneSeparator*> m_dividers;
    QStringList m_visible;
    bool m_laidOut = false;
    bool m_queued = false;
};

} // namespace corbelia
