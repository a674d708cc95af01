#pragma once

#include "pages/document/OutlineProgress.h"
#include "pages/document/PageHeading.h"

#include <QList>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace corbelia {

class Presence;
struct Transition;

// The strip of dashes at the right edge of a page with two or more
// headings, one dash per heading, the one being read longer and darker.
// Hovering opens a card listing the headings; a click on a row scrolls to
// it. The column owns the progress and places the outline.
class PageOutline : public QWidget {
    Q_OBJECT
public:
    explicit PageOutline(OutlineProgress& progress, QWidget* parent = nullptr);

    void setHeadings(const QList<PageHeading>& headings, int active, double viewport);
    std::function<void(int)> pick;

    bool cardOpen() const;
    void openCard();
    // Closes after `delay` seconds unless the pointer is then over the strip
    // (or, for a delay above zero, over the card).
    void closeCard(double delay);
    void toggleCard();
    // The strip's size for these headings and viewport.
    static QSizeF stripSize(const QList<PageHeading>& headings, double viewport);
    // Where the drawn dashes start and how many fit (window start, count).
    static double windowStart(double progress, int count, int fit);
    // How much a dash stands out at distance `d` from the progress.
    static double emphasis(double d);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    class Card;
    void closeIfIdle(double delay);
    bool pointerOver(const QWidget* widget) const;
    void placeCard();
    // How the card comes and goes: it grows from 0.97 about the edge by the
    // strip and sinks to 0.98 as it fades.
    static Transition cardTransition();
    OutlineProgress& m_progress;
    QList<PageHeading> m_headings;
    int m_active = -1;
    double m_viewport = 800;
    Card* m_card = nullptr;
    Presence* m_cardPresence = nullptr;
    bool m_cardShown = false;
    QTimer m_closing;
    double m_closeDelay = 0;
};

} // namespace corbelia
