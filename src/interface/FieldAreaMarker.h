#pragma once

#include <QRectF>
#include <QWidget>
#include <vector>

namespace corbelia {

// Marks a panel or area that holds a text field (the palette's sheet, the
// coworker's panel, dialogs): a click inside it does not end the editing
// of a field it contains. Invisible, takes no clicks, and always covers
// the area it is made in.
class FieldAreaMarker : public QWidget {
public:
    explicit FieldAreaMarker(QWidget* area);
    ~FieldAreaMarker() override;

    // The visible markers of a window, in its coordinates.
    static std::vector<QRectF> frames(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace corbelia
