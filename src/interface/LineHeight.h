#pragma once

#include <QLabel>

namespace corbelia {

// Lines of Inter `multiple` × `size` tall. The room beyond one line of the
// regular face at `size` goes between the lines, and half of it above the
// first line and below the last, so that n lines take n × `multiple` ×
// `size` in all. A multiple below the face's own makes the room negative:
// the lines are pulled together.
namespace LineHeight {
// The line spacing: `multiple` × `size` less one line of the regular face.
double spacing(double size, double multiple);
} // namespace LineHeight

// A label whose lines stand a multiple of their size apart. It keeps the
// font it is given, which the caller sets to Inter at that size.
class LineHeightLabel : public QLabel {
    Q_OBJECT
public:
    explicit LineHeightLabel(QWidget* parent = nullptr);
    void setText(const QString& text, double size, double multiple);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // What the text layout gives beyond the lines' own height.
    int m_trim = 0;
};

} // namespace corbelia
