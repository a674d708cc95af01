#include "search/PictureLabels.h"

#include "library/SQLite.h"
#include "platform/Log.h"

namespace corbelia {

namespace {

const QString marker = QStringLiteral(" · shows ");

bool hasKey(SQLite& db, const QString& key)
{
    return !db.query<int>(QStringLiteral("SELECT 1 FROM index_meta WHERE key = ?"), {key},
                          [](SQLite::Statement&) { return 1; })
                .empty();
}

void runOnce(SQLite& db, const QString& key, const QString& deletion, const QString& failureLead)
{
    try {
        if (hasKey(db, key)) return;
    } catch (const SQLite::Failure&) {
        return;
    }
    try {
        db.transaction([&] {
            db.run(deletion);
            db.run(QStringLiteral("INSERT OR REPLACE INTO index_meta (key, value) VALUES (?, '1')"), {key});
        });
    } catch (const SQLite::Failure& failure) {
        log(failureLead + failure.description());
    }
}

} // namespace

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
