#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace corbelia {

// Where the keyboard may go in the main view. The screens that fill it
// (the canvas, and the trash, a page, a website or a file over it) are
// children of one surface; the shown one on top is in front, and what it
// covers is out of the accessibility tree and the Tab order. A screen that
// comes to the front takes the focus (unless it took it itself) on the
// control it names as its focus proxy, as soon as that control shows, or
// else on its first control; one that leaves gives it back to where the
// person was before it came. A
// layer that holds the keyboard (the coworker's panel, the first-run
// screen, a sheet, the palette, the move and link dialogs, a question over
// the whole window) covers every screen, and
// every pane of the strip the surface stands in beside them, takes the
// keyboard when it has none, keeps Tab inside while it holds it, and gives
// the focus back when it lets go. Layers over layers hold it in turn, the
// last one to come first.
// Lives as a child of the surface. Main thread only.
class FrontScreenFocus : public QObject {
    Q_OBJECT
public:
    explicit FrontScreenFocus(QWidget* surface);
    ~FrontScreenFocus() override;

    // The one of `surface`, if it has one.
    static FrontScreenFocus* of(const QWidget* surface);

    // The front screen: the topmost shown child of the surface.
    QWidget* front() const;
    // Whether `widget` lies in a screen another one, or in a screen or
    // pane the layer that holds the keyboard, covers.
    bool covered(const QWidget* widget) const;
    // A layer took the keyboard (`holding`), or let it go; the same word
    // again changes nothing. A layer that places the keyboard itself
    // (`placesKeys`, a field it opens onto) is left to; another one gets it
    // on its first control once it shows.
    void setHolder(QWidget* layer, bool holding, bool placesKeys = true);
    // `layer`, going, lets go of the keyboard now rather than a turn later:
    // it goes straight back to where it was, before the layer hides the
    // control that has it. A focus cleared instead would be heard once more
    // on that control as it lets go. Where it was has gone behind another
    // screen, it goes to the screen in front; it is cleared only where
    // there is nowhere to go.
    static void letGo(QWidget* layer);
    // The layer that holds the keyboard now, if any.
    QWidget* holder() const;
    // Moves the focus to the next (or previous) widget Tab reaches in
    // `window` that is neither covered nor outside the holding layer, going
    // on from `from` (a control just clicked) when it is one Tab reaches,
    // else from the focus; false when there is none.
    bool focusNext(QWidget* window, bool next, QWidget* from = nullptr) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* surface() const;
    // The strip of panes the surface stands in, if any: its parent.
    QWidget* strip() const;
    // The child of the surface (or the holding layer) `widget` lies in.
    QWidget* regionOf(const QWidget* widget) const;
    bool reachable(const QWidget* widget) const;
    static bool takesTab(const QWidget* widget);
    static QWidget* firstIn(QWidget* region);
    // The control `screen` names to open onto, if it can take the keyboard.
    static QWidget* namedIn(QWidget* screen);
    // Gives the keyboard to what `screen` opens onto, at once or as soon as
    // it shows.
    void openOnto(QWidget* screen);
    void stopAwaiting();
    void awaitEnded(bool shown);
    void watch(QObject* child);
    void frontMayHaveChanged();
    void restack();
    void focusChanged(QWidget* old, QWidget* now);
    // Gives the keyboard back to where it was before `leaving` came to the
    // front, or to `now`, the screen in front after it; false when neither
    // can take it.
    bool giveBack(QWidget* leaving, QWidget* now);
    // The screen in front hides: the keyboard it holds goes back at once.
    void frontHiding(QWidget* leaving);
    // Where the focus was before it went into `region`.
    QWidget* cameFrom(QWidget* region) const;
    static void giveFocus(QWidget* to, QWidget* fallback);

    QPointer<QWidget> m_front;
    QList<QPointer<QWidget>> m_coveredNow;
    QHash<QWidget*, QPointer<QWidget>> m_returnTo;
    // The layers that hold the keyboard, the one on top last, each with
    // where the keyboard was before it came.
    struct Holding {
        QPointer<QWidget> layer;
        QPointer<QWidget> back;
    };
    QList<Holding> m_holders;
    // Gives the keyboard to `layer` when it took it and has none of it yet;
    // `waited` when its controls were waited for in vain.
    void enterHolder(QWidget* layer, bool waited = false);
    // The layer that took the keyboard before any control of it showed.
    QPointer<QWidget> m_entering;
    // The last move of the focus from one region into another.
    QPointer<QWidget> m_crossedFrom;
    QPointer<QWidget> m_crossedInto;
    // A control that hid with the keyboard, and where Qt passed it on: the
    // person was on the first, never chose the second.
    QPointer<QWidget> m_pushedFrom;
    QPointer<QWidget> m_pushedTo;
    bool m_restackQueued = false;
    // Shown under the layer that holds the keyboard since it took it (a
    // pane opened beside, a page's text come in): Qt tells readers they
    // show; they are told, a turn later, that they are gone again, and that
    // they show once the layer lets go.
    void shownUnderHolder(QWidget* widget);
    void tellCoveredShowsGone();
    void tellToldGoneShown();
    QList<QPointer<QWidget>> m_shownUnder;
    QList<QPointer<QWidget>> m_toldGone;
    QObject* m_showWatch;
    // The control a screen that came to the front opens onto, not shown
    // yet, and how long it may take to come.
    QPointer<QWidget> m_awaited;
    QPointer<QWidget> m_awaitedIn;
    // The control of a layer that let go while the screen in front awaited
    // its control: it keeps the keyboard, hidden, until that control shows.
    QPointer<QWidget> m_kept;
    QTimer m_awaitLimit;
    static constexpr int awaitLimit = 1500; // ms
};

} // namespace corbelia
