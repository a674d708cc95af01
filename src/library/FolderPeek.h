#pragma once

#include "platform/NodeColor.h"
#include "library/NodeKind.h"

#include <QString>
#include <optional>

namespace corbelia {

// One child drawn on a folder's card.
struct FolderPeek {
    QString id;
    NodeKind kind = NodeKind::file;
    NodeColor color = NodeColor::gray;
    QString mime;
    QString title;
    std::optional<QString> icon;

    bool operator==(const FolderPeek&) const = default;
};

size_t qHash(const FolderPeek& peek, size_t seed = 0);

} // namespace corbelia
