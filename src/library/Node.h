#pragma once

#include "platform/NodeColor.h"
#include "library/NodeKind.h"
#include "platform/Date.h"

#include <QHashFunctions>
#include <QString>
#include <optional>

namespace corbelia {

// One item of the library: one row of the table nodes, field for column.
struct Node {
    QString id;
    QString spaceID;
    std::optional<QString> parentID;
    NodeKind kind = NodeKind::file;
    QString title;
    std::optional<QString> icon;
    NodeColor color = NodeColor::gray;
    double x = 0;
    double y = 0;
    QString position;
    std::optional<QString> path;
    Date createdAt;
    Date updatedAt;
    std::optional<Date> deletedAt;
    std::optional<QString> mime;
    std::optional<qint64> byteSize;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<QString> url;

    bool operator==(const Node&) const = default;

    // A file whose MIME type begins with "image/" (case-sensitive).
    bool isImage() const;
    // Linked from outside the library: the stored path is absolute, where an
    // item inside the library stores one relative to its root.
    bool isLinked() const;
    // Whether the stored name (the path, else the title) ends in ".EXTENSION",
    // in any letter case. Launch checks ask this of every item, so it reads
    // the text instead of building a QFileInfo.
    bool hasExtension(QLatin1StringView extension) const;
};

size_t qHash(const Node& node, size_t seed = 0);

// An id for a new item: a random UUID in lower case without braces.
QString newNodeID();

// The title to show: names holding right-to-left text are isolated so that
// they and their extension display in the right order.
QString displayTitle(const QString& title);

} // namespace corbelia
