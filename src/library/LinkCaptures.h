#pragma once

#include "library/Provided.h"

#include <QString>
#include <QStringList>

namespace corbelia {

// The website saver, which captures the pictures of link items. Without a
// provider links keep whatever picture they have. Main thread.
class LinkCaptures {
public:
    virtual ~LinkCaptures() = default;
    // Captures the link's page when it has no picture yet.
    virtual void captureIfNeeded(const QString& id, const QString& url) = 0;
    // Captures a link the person just pasted, dropped or typed: an address
    // on their own network is theirs to ask for.
    virtual void captureAdded(const QString& id, const QString& url) { captureIfNeeded(id, url); }
    // Captures every link that has no picture yet (after a library opens).
    virtual void resumeMissing() = 0;
    // Captures the listed links again when their pictures are missing (after
    // a put back, in the application only).
    virtual void retakeMissing(const QStringList& ids) = 0;

    static LinkCaptures* current() { return Provided<LinkCaptures>::get(); }
};

} // namespace corbelia
