#pragma once

#include "library/Provided.h"

#include <QString>
#include <functional>

class QObject;

namespace corbelia {

// The website captures as a website embedded in a page asks for them, which
// the websites provide: whether a link's picture is still to come (queued or
// being taken), and hearing of every change of that set for as long as
// `receiver` lives. Without a provider no picture is to come. Main thread.
class EmbedWebsites {
public:
    virtual ~EmbedWebsites() = default;
    virtual bool pending(const QString& id) = 0;
    virtual void watchPending(QObject* receiver, std::function<void()> changed) = 0;

    static EmbedWebsites* current() { return Provided<EmbedWebsites>::get(); }
    static bool pictureToCome(const QString& id)
    {
        EmbedWebsites* websites = current();
        return websites && websites->pending(id);
    }
};

} // namespace corbelia
