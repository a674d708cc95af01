#pragma once

#include <QStringList>
#include <QWidget>
#include <optional>

class QPainter;

namespace corbelia {

// The application's icon as a view of its own: a sheet of dotted paper with
// a blue folder in the middle, drawn by the folder cards' own drawing, on a
// square of 1024 points scaled to the view's size.
class IconView : public QWidget {
    Q_OBJECT
public:
    explicit IconView(QWidget* parent = nullptr);
    static constexpr double side = 1024;
    // Draws the picture on the 1024-point square at the painter's origin.
    static void draw(QPainter& painter);

protected:
    void paintEvent(QPaintEvent*) override;
};

// "--render-icon FOLDER": writes the icon at every size of an application
// icon set, with the asset catalogue's "Contents.json", and gives the exit
// status 0; none (the launch goes on) without the option or a folder after
// it. Needs the GUI application.
std::optional<int> renderIcons(const QStringList& arguments);

} // namespace corbelia
