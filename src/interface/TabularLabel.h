#pragma once

#include <QLabel>

namespace corbelia {

// One line of plain text whose digits all take the widest digit's width,
// so that a count or a date keeps its length as its digits change. Drawn in
// the palette's window-text colour. Main thread only.
class TabularLabel : public QLabel {
    Q_OBJECT
public:
    explicit TabularLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corbelia
