#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace corbelia {

class Presence;

// The white card of the window's modal dialogs (move to, add link): corners
// of 30.8 with a faint edge line, and the soft shadow below it.
class DialogCard : public QWidget {
    Q_OBJECT
public:
    // Without `castsShadow` the card casts none itself: a layer under it
    // draws its shadows (and it may come and go with a transition).
    explicit DialogCard(const QString& name, QWidget* parent = nullptr, bool castsShadow = true);

protected:
    void paintEvent(QPaintEvent*) override;
};

// The shade over the window behind a modal dialog, at `fade` (0 to 1) of its
// full strength.
void paintDialogScrim(QPainter& painter, const QRect& area, double fade);

// The window-wide layer a modal dialog's card lies on: the shade over the
// window behind, faded in and out on the dialogs' curves; a click beside
// the card goes to `backdropClicked`, and a resize places the card again.
// The layer hides itself once it has faded out with its dialog closed.
class DialogScrimLayer : public QWidget {
    Q_OBJECT
public:
    QWidget* card() const;
    // How far the scrim has faded in, 0 to 1.
    double fade() const { return m_fade; }

protected:
    // With `pops`, the card comes and goes with the shared pop and the layer
    // draws its shadows; else the card casts its own and simply shows.
    DialogScrimLayer(const QString& cardName, QWidget* parent, bool pops = false);
    // Starts the fade towards open (190 ms) or closed (110 ms), from where
    // the scrim stands now.
    void fadeTo(bool open);
    virtual bool dialogOpen() const = 0;
    virtual void place() = 0;
    virtual void backdropClicked() = 0;

    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

    // The card comes with the shared pop (from 0.96, fading in) and goes
    // with it (to 0.97, fading out), then hides.
    void popIn();
    void popOut();

    DialogCard* const m_card;

private:
    // The card's two shadows, a close faint one and a wide soft one, drawn
    // under it as it stands and as it pops.
    void paintShadows(QPainter& painter);

    double m_fade = 0;
    QVariantAnimation* m_fadeAnimation;
    bool m_pops;
    QPointer<Presence> m_pop;
    QPixmap m_shadows;
    QSize m_shadowsFor;
    double m_shadowsRatio = 0;
};

} // namespace corbelia
