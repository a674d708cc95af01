#pragma once

#include "media/CardEnv.h"
#include "canvas/cards/Fans.h"
#include "library/Node.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <memory>
#include <vector>

class QPainter;

namespace corbelia {

// The faces of fans and of any node by its kind; laid out and painted as
// CardFaces.h says of every face.

class FileCardView;
class FolderCardView;
class ImageCardView;
class LinkCardView;
class PageCardView;

// Any node's face by its kind, at a given size (fans and spread cards). A
// band draws only a view the main thread made for the same node, else it
// misses.
class NodeCardFace {
public:
    NodeCardFace();
    ~NodeCardFace();
    void paint(QPainter& painter, const QRectF& rect, const Node& node, const QSizeF& size, double zoom, double ring,
               const CardEnv& env);

private:
    QString m_id;
    std::unique_ptr<FolderCardView> m_folder;
    std::unique_ptr<PageCardView> m_page;
    std::unique_ptr<LinkCardView> m_link;
    std::unique_ptr<ImageCardView> m_image;
    std::unique_ptr<FileCardView> m_file;
};

// A fan on the canvas: its first members dealt as a small tilted stack.
class FanCardView {
public:
    struct Pose {
        double rotation, x, y;
    };
    static Pose pose(int index, double spread);
    // 1.8 while the fan is spread open (unless motion is reduced), else 1
    // once settled and 0 for a fan just made; the host animates between them.
    static double spreadFactor(bool open, bool settled, bool reduceMotion);
    void paint(QPainter& painter, const QRectF& rect, const Fans::Fan& fan, const QList<Node>& members,
               const QList<QSizeF>& sizes, const QSizeF& size, double zoom, double spread, bool hover,
               const CardEnv& env);

private:
    std::vector<std::unique_ptr<NodeCardFace>> m_faces;
    QStringList m_ids;
};

} // namespace corbelia
