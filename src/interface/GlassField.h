#pragma once

#include <QWidget>

class QLabel;
#include <functional>
#include <optional>

namespace corbelia {

// The one chrome of the glass text fields: the caller's row (an icon, the
// field, a trailing control) padded `leading` and `trailing`, 44 tall unless
// a height is given, on a glass capsule; a click anywhere on it, padding
// included, runs `onTap`, and the I-beam shows over all of it.
class GlassField : public QWidget {
    Q_OBJECT
public:
    GlassField(QWidget* row, std::optional<double> height, double leading, double trailing, std::function<void()> onTap,
               QWidget* parent = nullptr);
    static constexpr double defaultHeight = 44;
    void setTrailing(double trailing);
    double fieldHeight() const { return m_height; }
    // The line spacing (and, halved, the padding above and below) that gives
    // Inter at `size` lines `multiple` × `size` tall; negative pulls them in.
    static double lineSpacing(double size, double multiple);
    // Sets `text` in `label` with lines `multiple` × `size` tall: that line
    // spacing between its lines and half of it above and below. The label
    // keeps its own font, which is Inter at `size`.
    static void setLineHeight(QLabel* label, const QString& text, double size, double multiple);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    QWidget* m_row;
    double m_height;
    double m_leading;
    std::function<void()> m_onTap;
};

} // namespace corbelia
