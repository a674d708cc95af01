/*
 * Runs a system drag of URLs and keeps it from landing in this application. run builds the drag
 * with its picture, then puts an event filter on the whole application for as long as the drag
 * lasts, and the filter turns away the drag events that come from the drag's own source.
 */
#include "canvas/model/CanvasDragOut.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMimeData>
#include <QPainter>
#include <QWidget>
#include <algorithm>

namespace corbelia {

QPointF CanvasDragOut::iconOffset(int index)
{
    // The index is held to 0 to 3: item 2 stands at (12, 12), and item 5 at (18, 18) like item 3.
    const double step = 6.0 * std::clamp(index, 0, 3);
    return {step, step};
}

QPixmap CanvasDragOut::picture(const QList<QUrl>& urls, double ratio)
{
    const int count = int(urls.size());
    const QPointF last = iconOffset(std::max(0, count - 1));
    // Sized in pixels: three items at ratio 2 need 64 + 12 = 76 points, so 152 pixels a side. With
    // the ratio set on the pixmap, the painting below is in points.
    QPixmap made((QSizeF(iconSide + last.x(), iconSide + last.y()) * ratio).toSize());
    made.setDevicePixelRatio(ratio);
    made.fill(Qt::transparent);
    QPainter p(&made);
    const QFileIconProvider icons;
    const QIcon web = QIcon::fromTheme(QStringLiteral("text-html"), icons.icon(QFileIconProvider::Network));
    // The first item on top, the later ones fanned out behind it.
    for (int i = count - 1; i >= 0; --i) {
        const QUrl& url = urls[i];
        const QIcon icon =
            url.isLocalFile() && !url.toLocalFile().isEmpty() ? icons.icon(QFileInfo(url.toLocalFile())) : web;
        icon.paint(&p, QRectF(iconOffset(i), QSizeF(iconSide, iconSide)).toRect());
    }
    return made;
}

void CanvasDragOut::run(QWidget* source, const QList<QUrl>& urls)
{
    auto* drag = new QDrag(source);
    auto* data = new QMimeData;
    data->setUrls(urls);
    drag->setMimeData(data);
    drag->setPixmap(picture(urls, source->devicePixelRatioF()));
    drag->setHotSpot(QPoint(int(iconSide / 2), int(iconSide / 2)));
    // The filter is a local object, so it has to outlast exec, which returns when the drag is
    // over, and be taken off before it goes.
    CanvasDragOut refuse(source);
    qApp->installEventFilter(&refuse);
    drag->exec(Qt::CopyAction);
    qApp->removeEventFilter(&refuse);
}

bool CanvasDragOut::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // source() is null for a drag from another application. Without the test of m_source, a
        // source deleted during the drag would compare equal to that null, and foreign drops would
        // be refused.
        if (!m_source || drop->source() != m_source) break;
        drop->setDropAction(Qt::IgnoreAction);
        drop->ignore();
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace corbelia
