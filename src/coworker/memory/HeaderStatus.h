#pragma once

#include "interface/Animated.h"

#include <QFont>
#include <QWidget>

namespace corbelia {

class AnimationPump;

// The memory panel header's status text: the number of notes, or the line
// that a fold runs. A change that comes with a fold starting or ending
// cross-fades, the old text out as the new one comes in, over the header's
// own 0.15 s, which slow motion does not stretch; other changes land at
// once. Digits keep one width, so a count that changes does not jiggle.
class HeaderStatus : public QWidget {
    Q_OBJECT
public:
    explicit HeaderStatus(QWidget* parent = nullptr);
    void setText(const QString& text, const QFont& font, bool fade);
    const QString& text() const { return m_text; }
    bool fading() const { return m_in.running(); }
    // How strongly the new and the old text show now.
    double newOpacity() const { return m_in.value(); }
    double oldOpacity() const { return m_old.isEmpty() ? 0 : 1 - m_in.value(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr double fadeSeconds = 0.15;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    QFont m_font;
    QString m_old;
    QFont m_oldFont;
    Animated m_in{1.0};
    AnimationPump* m_pump;
};

} // namespace corbelia
