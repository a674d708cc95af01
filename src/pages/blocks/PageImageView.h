#pragma once

#include "pages/document/PageBlockAttachment.h"

#include <QJsonObject>
#include <QWidget>
#include <functional>
#include <optional>

namespace corbelia {

// The view of a picture block: the picture at 1.1 times its point size,
// never wider than the text, with rounded corners, a hairline edge and the
// selection tint; a click enlarges it. Without a picture, the italic
// "[Image]" placeholder (with the alt text when there is one). Holds no
// state of its own beyond what it is given.
class PageImageView : public QWidget {
    Q_OBJECT
public:
    PageImageView(QJsonObject node, std::optional<BlockPicture> picture, double width, bool selected,
                  std::function<void()> enlarge, QWidget* parent = nullptr);
    void set(QJsonObject node, std::optional<BlockPicture> picture, double width, bool selected);

    static QString placeholderText(const QJsonObject& node);
    static QFont placeholderFont();
    // The placeholder's height at a width (it wraps), at least 1.
    static double placeholderHeight(const QJsonObject& node, double width);
    // The drawn size of a picture of `size` points in `width`.
    static QSizeF drawnSize(QSizeF size, double width);
    double viewHeight() const;
    bool hasPicture() const { return m_picture.has_value(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void configure();

    QJsonObject m_node;
    std::optional<BlockPicture> m_picture;
    double m_width = 0;
    bool m_selected = false;
    bool m_pressed = false;
    std::function<void()> m_enlarge;
};

} // namespace corbelia
