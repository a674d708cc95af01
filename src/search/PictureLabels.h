#pragma once

#include <QString>

namespace corbelia {

class SQLite;

// Picture and video texts for the index: their label line rewritten as the
// description the embedding model reads, and the one-shot clearing of texts
// read with older labelling so that the indexer reads them again. There is
// no scene classifier on this platform, so the indexer writes no labels.

QString passageText(const QString& text);
void relabelPicturesAndVideos(SQLite& db);

} // namespace corbelia
