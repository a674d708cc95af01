#pragma once

#include "media/CardEnv.h"
#include "canvas/cards/CardTitle.h"
#include "media/DiskImage.h"
#include "canvas/cards/FaceReads.h"
#include "canvas/cards/MediaCardViews.h"
#include "canvas/cards/TextHeads.h"
#include "library/Node.h"

#include <QRectF>
#include <QSet>
#include <QUuid>
#include <memory>
#include <optional>
#include <utility>

class QPainter;

namespace corbelia {

// The faces of file cards that are not pictures; laid out and painted as
// CardFaces.h says of every face.

// The first lines of a text file on a white sheet; ruled lines at far zoom.
class TextHeadView {
public:
    void paint(QPainter& painter, const QRectF& rect, const Node& node, const FileReads& kept, bool simple,
               const CardEnv& env);
    static void paintSheetLines(QPainter& painter, const QRectF& rect);

private:
    std::optional<TextHead> m_head;
    QString m_loaded; // the id and stamp the load ran for
    double m_loadedAt = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The preview at the top of a file card: a text head, a thumbnail, or the
// file's glyph while there is none (asking the picture store for one).
class FilePreviewTile {
public:
    ~FilePreviewTile();
    void paint(QPainter& painter, const QRectF& rect, const Node& node, const FileReads& kept, double zoom,
               const CardEnv& env);
    // What of the tile `rect` its paint covers with opaque pixels whatever
    // it shows, or none: a text head's sheet is the card's own white.
    static QRectF covers(const QRectF& rect, const FileReads& kept);

private:
    void ensure(const Node& node, const FileReads& kept, const CardEnv& env);
    bool m_madeThumb = false;
    QUuid m_token = QUuid::createUuid();
    bool m_asked = false;
    bool m_askedInCloud = false; // the file was still in the cloud when asked
    double m_updatedAt = 0;
    TextHeadView m_head;
    ZipContentsView m_zip;
    VideoStillView m_video;
    AudioWaveView m_audio;
    DiskImage m_picture;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A file that is not shown as a picture: preview tile, title, size line.
class FileCardView {
public:
    void paint(QPainter& painter, const QRectF& rect, const Node& node, double zoom, bool renaming, const CardEnv& env);
    // The white card every file face fills before its tile and lines.
    static std::pair<QRectF, double> solidBox() { return {QRectF(0, 0, 176, 224), 20}; }
    // Whether the node is an edited copy kept here (asked once per path).
    static bool isEditedHere(const Node& node, Library& library);
    // A cloud file's card that became the only selected card brings the file
    // down, when it is small enough and the disk keeps room enough after it;
    // the host calls it when the card appears and when the selection
    // changes. True when the file was asked for.
    static bool comeDownWhenSelected(const Node& node, const QSet<QString>& selection, Library& library);

private:
    KeptFileReads m_reads;
    CardTitle::Kept m_title;
    FilePreviewTile m_tile;
};

} // namespace corbelia
