#pragma once

#include "coworker/engine/CoworkerPrompt.h"
#include "library/Node.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace corbelia {

struct PDFDocument;

// What the person looks at when they ask: the item, its page on screen,
// the words they selected in it, and whether its words go with the request.
struct ScreenFocus {
    QString itemID;
    std::optional<int> page;      // counted from 1
    std::optional<int> pageCount; // when the viewer knows it
    std::optional<QString> selection;
    bool words = true;
    // The document of the PDF view that shows the item, read again for its
    // words when the index has none; held weakly, so that a closed viewer
    // lets it go.
    std::weak_ptr<PDFDocument> document;
    bool operator==(const ScreenFocus& other) const
    {
        return itemID == other.itemID && page == other.page && pageCount == other.pageCount &&
               selection == other.selection && words == other.words && document.lock() == other.document.lock();
    }
};

// The context of a request: the dated block ahead of the person's words,
// and what the item in view says. Main thread: they read the library as it
// is now.
namespace CoworkerPrompt {

// A picture to attach: a file, or one page of a document.
struct Shot {
    QString url;
    QString title;
    std::optional<int> page;
    QString words;
    bool operator==(const Shot&) const = default;
};

struct Built {
    QString text;
    QSet<quint64> given; // every block and picture hash met for the focus
    QList<Shot> shots;
};

// The inputs of one request's context.
struct Request {
    std::optional<QString> folder;
    QStringList pointed;
    std::optional<Node> item;
    QStringList openPages;
    std::optional<Node> caret;
    std::optional<ScreenFocus> focus;
    QSet<quint64> given;
    bool summary = false;
    QStringList paneItems; // the items of the panes, in strip order
    QString memory;        // the memory's line for this conversation
    QDateTime now;         // invalid: the clock's time in the system's zone
};

Built context(const Request& request);
// The date line; the clock and zone are the system's unless tests give them.
QString dateLine(const QDateTime& now);
QString label(const Node& node);
QString pageNote(const Node& item, const std::optional<ScreenFocus>& focus);
QString spaceMap();
std::optional<Built> focusText(const ScreenFocus& focus, const QSet<quint64>& given, bool summary);

} // namespace CoworkerPrompt

} // namespace corbelia
