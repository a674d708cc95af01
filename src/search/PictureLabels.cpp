/*
 * Turns pictures into label words and rewrites stored label lines for embedding. pictureLabels()
 * classifies several regions of a picture and ranks the merged results; passageText() works on
 * text that already carries the label marker. relabelPicturesAndVideos() deletes stored texts,
 * guarded by keys in index_meta so that a finished clearing is not repeated.
 */
#include "search/PictureLabels.h"

#include "library/SQLite.h"
#include "platform/Log.h"
#include "platform/SceneClassifier.h"

#include <QSet>
#include <algorithm>
#include <map>

namespace corbelia {

namespace {

const QString marker = QStringLiteral(" · shows ");

bool hasKey(SQLite& db, const QString& key)
{
    return !db.query<int>(QStringLiteral("SELECT 1 FROM index_meta WHERE key = ?"), {key},
                          [](SQLite::Statement&) { return 1; })
                .empty();
}

// Only the presence of the key counts, not its value. If the key cannot be read, nothing is
// deleted.
void runOnce(SQLite& db, const QString& key, const QString& deletion, const QString& failureLead)
{
    try {
        if (hasKey(db, key)) return;
    } catch (const SQLite::Failure&) {
        return;
    }
    try {
        // Deletion and key belong in one transaction: a key without the deletion would leave old
        // texts for good, and a deletion without the key would clear fresh texts again at the next
        // call.
        db.transaction([&] {
            db.run(deletion);
            db.run(QStringLiteral("INSERT OR REPLACE INTO index_meta (key, value) VALUES (?, '1')"), {key});
        });
    } catch (const SQLite::Failure& failure) {
        log(failureLead + failure.description());
    }
}

const QSet<QString>& ignoredPictureLabels()
{
    static const QSet<QString> ignored{QStringLiteral("structure"), QStringLiteral("material"), QStringLiteral("textile"),
                                       QStringLiteral("people"), QStringLiteral("adult")};
    return ignored;
}

constexpr float labelThreshold = 0.3f;
constexpr int labelLimit = 10;

// The whole picture, then three overlapping columns in two overlapping rows,
// in normalised coordinates whose origin is at the lower left.
constexpr QRectF regions[] = {
    {0, 0, 1, 1},
    {0, 0, 0.42, 0.6},
    {0, 0.4, 0.42, 0.6},
    {0.2533333333333333, 0, 0.42, 0.6},
    {0.2533333333333333, 0.4, 0.42, 0.6},
    {0.5866666666666667, 0, 0.42, 0.6},
    {0.5866666666666667, 0.4, 0.42, 0.6},
};

QRectF pixelRegion(const QRectF& normalised, const QSize& size)
{
    // The right column ends at about 1.007, so it is clipped to the picture before scaling. For a
    // 1000×500 picture, the region {0, 0.4, 0.42, 0.6} becomes x 0, y 0, 420 wide and 300 high:
    // the upper left tile.
    const QRectF clipped = normalised.intersected(QRectF(0, 0, 1, 1));
    // Flipped: the picture's rows count from the top.
    return {clipped.x() * size.width(), (1 - clipped.y() - clipped.height()) * size.height(),
            clipped.width() * size.width(), clipped.height() * size.height()};
}

} // namespace

QStringList pictureLabels(const QImage& picture)
{
    if (!SceneClassifier::installed() || picture.isNull()) return {};
    std::map<QString, float> best;
    for (const QRectF& region : regions) {
        for (const SceneClassifier::Observation& seen : SceneClassifier::classify(picture, pixelRegion(region, picture.size()))) {
            if (!(seen.confidence >= labelThreshold) || ignoredPictureLabels().contains(seen.identifier)) continue;
            auto [at, added] = best.try_emplace(seen.identifier, seen.confidence);
            // Overlapping regions often see the same thing; keeping the maximum stops a label from
            // appearing twice or losing rank to a weaker sighting.
            if (!added) at->second = std::max(at->second, seen.confidence);
        }
    }
    std::vector<std::pair<QString, float>> ranked(best.begin(), best.end());
    // The map is in ascending order of the identifiers: a stable sort keeps
    // that order among equal confidences.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList labels;
    for (const auto& [identifier, confidence] : ranked) {
        if (labels.size() == labelLimit) break;
        labels << QString(identifier).replace(u'_', u' ');
    }
    return labels;
}

// "Photo · beach · shows sea, sand", followed by a line "Hello", becomes "picture of: sea, sand;
// Photo · beach; text: Hello". Text without the marker is returned unchanged.
QString passageText(const QString& text)
{
    const qsizetype at = text.indexOf(marker);
    if (at < 0) return text;
    const qsizetype from = at + marker.size();
    const qsizetype lineEnd = text.indexOf(u'\n', from);
    const QString labels = text.mid(from, lineEnd < 0 ? -1 : lineEnd - from);
    const QString head = text.left(at);
    const QString rest = lineEnd < 0 ? QString() : text.mid(lineEnd + 1).trimmed();
    QString out = (head.startsWith(QStringLiteral("Video")) ? QStringLiteral("video") : QStringLiteral("picture")) +
                  QStringLiteral(" of: ") + labels + QStringLiteral("; ") + head;
    if (!rest.isEmpty()) out += QStringLiteral("; text: ") + rest;
    return out;
}

// The two clearings have separate keys, so one failing does not hold back the other. Renaming a
// key makes its clearing run once more on every library. Videos are also matched by title ending,
// which catches rows without a MIME type; pictures are matched by MIME type alone.
void relabelPicturesAndVideos(SQLite& db)
{
    runOnce(db, QStringLiteral("videos.labels.v1"),
            QStringLiteral("DELETE FROM node_text WHERE node_id IN (SELECT id FROM nodes WHERE kind = 'file' AND deleted_at "
                           "IS NULL AND (coalesce(mime, '') LIKE 'video/%'\n"
                           "  OR lower(title) LIKE '%.mp4' OR lower(title) LIKE '%.m4v' OR lower(title) LIKE '%.mov'))"),
            QStringLiteral("smart search: videos: "));
    runOnce(db, QStringLiteral("pictures.labels.v2"),
            QStringLiteral("DELETE FROM node_text WHERE node_id IN (SELECT id FROM nodes WHERE kind = 'file' AND "
                           "coalesce(mime, '') LIKE 'image/%' AND deleted_at IS NULL)"),
            QStringLiteral("smart search: pictures: "));
}

} // namespace corbelia
