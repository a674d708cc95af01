#pragma once

#include "websites/WebShot.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace corbelia {

class Library;

// Stores what a website capture brought into the library: the link's row
// (final address, excerpt, readable text), the item's address and, while it
// is still the automatic one, its title, and its searchable text, in one
// transaction; the new picture, waiting under a hidden temporary name, takes
// its place only once that transaction has committed. Main thread.
namespace CaptureStore {

enum class Stored {
    stored,  // rows committed, picture in place
    gone,    // no database or no such item: the picture is put in place, nothing else changes
    failed,  // the transaction or the picture's move failed: nothing changed, the new picture is gone
};

// `picture` is the temporary JPEG in the shots folder; it never outlives the call.
Stored saveCapture(Library& library, const QString& id, const WebShot::Page& page, const QUrl& url,
                   const QString& picture);

// Marks `url` as the address the person gave the link themselves; a
// failure to write is only logged (the capture then treats it as saved by
// a tool).
void markTyped(Library& library, const QString& id, const QUrl& url);
// The address the person gave the link, when one was marked.
std::optional<QUrl> typedAddress(Library& library, const QString& id);

// The automatic titles of an address: its host, or the whole address without one.
bool isAutomaticTitle(const QString& title, const QUrl& url);

} // namespace CaptureStore

} // namespace corbelia
