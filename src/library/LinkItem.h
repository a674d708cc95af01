#pragma once

#include "library/Node.h"

#include <QPointF>
#include <QUrl>
#include <optional>

namespace corbelia {

class Library;

// A web address as someone gave it: `text` is what the library keeps (the
// address as typed or pasted, its scheme and host in the case they were
// given), `url` its parse, which every check and every fetch reads.
struct WebAddress {
    QString text;
    QUrl url;

    // An address known only by its parse (URL objects on a pasteboard).
    static WebAddress of(const QUrl& url) { return {url.toString(), url}; }
    bool operator==(const WebAddress&) const = default;
};

// A link item for a web address in `folder` (none: the top of the space) at
// a canvas point: titled with the address's host (the whole address when it
// has none), the address stored on the item and in the links table, and its
// picture asked for where pictures are taken (an address someone added, so
// one on their own network is theirs to ask for). None when it could not be
// made. Main thread only.
std::optional<Node> addLinkItem(Library& library, const WebAddress& address, const std::optional<QString>& folder, QPointF at);

} // namespace corbelia
