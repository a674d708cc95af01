#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace corbelia {

class SQLite;

// Picture and video texts for the index: the label words of what a picture
// shows, their label line rewritten as the description the embedding model
// reads, and the one-shot clearing of texts read with older labelling so that
// the indexer reads them again. The labels come from the platform's scene
// classifier; with none installed a picture shows nothing.

// At most 10 labels, best first: the picture and six overlapping tiles of it
// are classified, and each identifier keeps its best confidence over them.
QStringList pictureLabels(const QImage& picture);
QString passageText(const QString& text);
void relabelPicturesAndVideos(SQLite& db);

} // namespace corbelia
