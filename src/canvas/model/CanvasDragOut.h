#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QUrl>

namespace corbelia {

// Cards dragged out of the window as a system drag: the picture the pointer
// carries (one icon per item, fanned), and the rule that the drag copies
// only into other applications. Main thread only.
class CanvasDragOut : public QObject {
public:
    static constexpr double iconSide = 64;

    // Where the icon of the item at `index` stands from the first one: 6
    // points right and down per item, no further than the fourth.
    static QPointF iconOffset(int index);
    // The icons of the items stacked in a picture at `ratio` pixels a point:
    // a file's icon for a file, the web address icon otherwise.
    static QPixmap picture(const QList<QUrl>& urls, double ratio);

    // Runs the drag of `urls` from `source` until it ends; whatever in this
    // application the pointer passes over refuses the drop.
    static void run(QWidget* source, const QList<QUrl>& urls);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CanvasDragOut(QObject* source)
        : m_source(source)
    {
    }
    QPointer<QObject> m_source;
};

} // namespace corbelia
