#pragma once

#include "app/ShortcutKeys.h"
#include "interface/Animated.h"

#include <QAbstractButton>

namespace corbelia {

class DisplayTicker;
class TooltipAttachment;

// The button of a rebindable row of the shortcuts sheet: the command's key
// caps (with a dot when changed), or "Type new keys…" while recording. The
// two faces swap, the leaving one fading, blurring and sinking, and the
// button's width follows the face that shows.
class ChangeableKeys : public QAbstractButton {
    Q_OBJECT
public:
    ChangeableKeys(ShortcutKeys::Command command, QWidget* parent);
    ShortcutKeys::Command command() const { return m_command; }
    bool recording() const;
    bool changed() const;
    QStringList caps() const;
    QString tooltipText() const;
    void refresh();
    QSize sizeHint() const override;

    // The natural widths of the two faces.
    double keysWidth() const;
    double wordsWidth() const;
    bool swapping() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void tick();
    void paintKeysFace(QPainter& painter, const QRectF& box) const;
    void paintWordsFace(QPainter& painter, const QRectF& box) const;
    void paintFace(QPainter& painter, double width, double hidden, bool keys) const;

    ShortcutKeys::Command m_command;
    bool m_hover = false;
    bool m_wasRecording = false;
    bool m_measured = false;
    Animated m_keysHidden{0};
    Animated m_wordsHidden{1};
    Animated m_width{0};
    DisplayTicker* m_ticker = nullptr;
    TooltipAttachment* m_tip = nullptr;
};

} // namespace corbelia
