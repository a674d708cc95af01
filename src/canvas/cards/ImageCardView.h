#pragma once

#include "media/CardEnv.h"
#include "media/DiskImage.h"
#include "canvas/cards/FaceReads.h"
#include "canvas/cards/FileCardView.h"
#include "library/Node.h"

#include <QRectF>
#include <QSizeF>
#include <memory>

class QPainter;

namespace corbelia {

// The face of a picture file; laid out and painted as CardFaces.h says of
// every face.

// A picture file filling its card, with the missing band and one badge.
class ImageCardView {
public:
    void paint(QPainter& painter, const QRectF& rect, const Node& node, const QSizeF& size, double zoom, bool renaming,
               const CardEnv& env);

private:
    KeptFileReads m_reads;
    bool m_madeThumb = false;
    bool m_asked = false;
    DiskImage m_picture;
    FileCardView m_fallback;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace corbelia
