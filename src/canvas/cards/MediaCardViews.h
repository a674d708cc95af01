#pragma once

#include "media/CardEnv.h"
#include "canvas/cards/FaceReads.h"
#include "library/Node.h"
#include "media/MediaPreviews.h"

#include <QRectF>
#include <memory>

class QPainter;

namespace corbelia {

// The previews of zip archives, videos and audio files inside a file card's
// tile. Each keeps its result between paints, starts from the media cache on
// its first paint, and loads once per item version (id and last change) in
// the background, painting the file's glyph until there is something to show.

class ZipContentsView {
public:
    // `kept`: the card's reads of its file (FaceReads.h).
    void paint(QPainter& painter, const QRectF& rect, const Node& node, const FileReads& kept, bool simple,
               const CardEnv& env);

private:
    std::optional<ZipListing::Listing> m_listing;
    QString m_loaded;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class VideoStillView {
public:
    void paint(QPainter& painter, const QRectF& rect, const Node& node, const FileReads& kept, const CardEnv& env);

private:
    std::optional<VideoStills::Still> m_still;
    QString m_loaded;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class AudioWaveView {
public:
    void paint(QPainter& painter, const QRectF& rect, const Node& node, const FileReads& kept, const CardEnv& env);

private:
    std::optional<AudioWaves::Wave> m_wave;
    QString m_loaded;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The running time on a capsule at the bottom-right corner of `rect`: white
// on dark over stills, grey on white over waveforms.
void paintDurationBadge(QPainter& painter, const QRectF& rect, double seconds, bool onDark);

} // namespace corbelia
