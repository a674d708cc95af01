#pragma once

#include "platform/NodeColor.h"
#include "library/NodeKind.h"
#include "platform/Date.h"
#include "platform/SlimOptional.h"

#include <QHashFunctions>
#include <QString>
#include <optional>

namespace corbelia {

// One item of the library: one row of the table nodes, field for column.
struct Node {
    // Optional fields keep "none" inside their own value (SlimOptional), and
    // the two small fields sit together: a library loads 100,000 of these.
    QString id;
    QString spaceID;
    SlimOptional<QString> parentID;
    NodeKind kind = NodeKind::file;
    NodeColor color = NodeColor::gray;
    QString title;
    SlimOptional<QString> icon;
    double x = 0;
    double y = 0;
    QString position;
    SlimOptional<QString> path;
    Date createdAt;
    Date updatedAt;
    SlimOptional<Date> deletedAt;
    SlimOptional<QString> mime;
    SlimOptional<qint64> byteSize;
    SlimOptional<int> width;
    SlimOptional<int> height;
    SlimOptional<QString> url;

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
