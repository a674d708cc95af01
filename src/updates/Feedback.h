#pragma once

#include "library/Node.h"
#include "search/SmartSearch.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>

namespace corbelia {

// The feedback action: the maker's contact page in the default browser,
// with plain facts about the application, the machine and the library as
// query items, so that a message arrives with its context. No fact carries a
// name, title, path or text of the user's.
namespace Feedback {

using Fact = std::pair<QString, QString>;

// What the window shows, as far as the feedback facts tell it.
struct Screen {
    std::optional<Node> viewerNode; // the item open in the viewer
    bool hasCanvas = false;         // the window's canvas model exists
    bool page = false;              // a page shown full-window
    bool website = false;           // a saved website shown full-window
    bool trash = false;             // the trash screen
    bool folder = false;            // the canvas shows a folder, not the top
};

// What the application shell tells the feedback action of the window (it
// owns the canvas model and the viewer), and how it opens an address.
struct Host {
    std::function<Screen()> screen;
    std::function<void(const QUrl&)> openURL;
};
void setHost(Host host);

// "file-" and the open item's extension, "page", "website", "trash",
// "canvas-folder", "canvas-top" or "none".
QString viewFact(const Screen& screen);
// "on", "off", "getting-ready" or "failed".
QString smartFact(const SmartStatus::State& state);
// "key", "claude-code", "claude-code-signed-out" or "none"; may start the
// user's login shell to find the tool, so never on the main thread.
QString aiSignInFact();
// Whether ~/.claude.json holds a signed-in account.
bool claudeCodeSignedIn();
// The facts in their fixed order, "from" first and "lang" last.
QList<Fact> feedbackFacts(const QString& ai, const QHash<QString, Node>& nodes, const QString& databasePath,
                          const Screen& screen, const QString& smart, bool early);
QUrl feedbackURL(const QList<Fact>& facts);
QUrl contactURL();
// The address with the facts of this moment, handed to `done` on the main
// thread: the sign-in fact is worked out off it first.
void currentURL(std::function<void(const QUrl&)> done);

} // namespace Feedback

// Records "feedback_opened" and opens the contact page with the facts.
void openFeedback();

} // namespace corbelia
