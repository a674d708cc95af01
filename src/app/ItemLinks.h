#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <optional>

class QObject;
class QUrl;

namespace corbelia {

// Links to items ("corbelia://item/<id>") handed to the application from
// outside: on its command line (the desktop opens them with this program),
// or passed on by a second copy to the copy that holds the library.
namespace ItemLinks {

// The item id a link names, or none when the text is not exactly one item
// link. Links come from anywhere, so the form is strict: no user, port,
// query or fragment, one path segment, no control characters or
// separators, at most `longestID` characters.
std::optional<QString> itemID(const QString& link);
inline constexpr qsizetype longestID = 200;

// The first item link among launch arguments (the program's name skipped).
std::optional<QString> fromArguments(const QStringList& arguments);

// Asks the copy with that process id to open the link; false when the link
// is not an item link or there is no session bus.
bool handOver(qint32 pid, const QString& link);
// Calls `open` with each item link handed to this copy.
void listen(QObject* context, std::function<void(const QUrl& link)> open);

inline constexpr const char* openNotification = "app.corbelia.open-item";

} // namespace ItemLinks

} // namespace corbelia
