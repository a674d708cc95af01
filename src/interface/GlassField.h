#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;

namespace corbelia {

// The one chrome of the glass text fields: the caller's row (an icon, the
// field, a trailing control) padded `leading` and `trailing`, 44 tall unless
// a height is given, on a glass capsule; a click anywhere on it, padding
// included, runs `onTap`, and the I-beam shows over all of it.
class GlassField : public QWidget {
    Q_OBJECT
public:
    // Dresses the text fields of `row` (the row itself when it is one).
    GlassField(QWidget* row, std::optional<double> height, double leading, double trailing, std::function<void()> onTap,
               QWidget* parent = nullptr);
    static constexpr double defaultHeight = 44;
    // A field's look on the glass: Inter at 14.3, white at 96 % for the
    // text, the caret and the selection (the selected letters in ink), the
    // prompt at 62 %, no frame and no fill of its own.
    static void dress(QLineEdit* field);
    void setTrailing(double trailing);
    double fieldHeight() const { return m_height; }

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
