/*
 * Lets an outside test driver question the index of a running application and read the answers
 * from a log file. A notification carries the words of a command; runTestVerb picks the branch by
 * the first of them and appends plain text lines to the log. Searches and page pictures answer
 * through callbacks, which write their lines when the result arrives, so everything those
 * callbacks use is captured by value or shared. Without the CORBELIA_DRIVER environment variable
 * nothing is observed.
 */
#include "search/WorkspaceIndex.h"

#include "library/Library.h"
#include "library/NodeText.h"
#include "platform/Notifications.h"
#include "search/Search.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QVariant>
#include <memory>

namespace corbelia {

namespace {

const QString driverVerbNotification = QStringLiteral("app.corbelia.test-driver-verb");
// The limits and the picture size are passed on with the request; the Shown values only shorten
// what is logged.
constexpr int paletteLimit = 30;
constexpr int paletteLinesShown = 12;
constexpr int paletteSnippetShown = 100;
constexpr int verbSearchLimit = 12;
constexpr int searchSnippetShown = 140;
constexpr int textShown = 400;
constexpr int verbPictureSize = 1600;

} // namespace

void WorkspaceIndex::listenForTestVerbs()
{
    const QString driver = qEnvironmentVariable("CORBELIA_DRIVER");
    if (driver.isEmpty()) return;
    // The answers go beside the driver's own path: "/tmp/run" gives "/tmp/run.index".
    const QString log = driver + QStringLiteral(".index");
    Notifications::shared().observe(driverVerbNotification, QCoreApplication::instance(),
                                    [this, log](const QVariant& object) {
                                        const QStringList words = object.toStringList();
                                        // Other listeners' commands share the notification, so
                                        // only lists starting with "index" are taken, and that
                                        // word is dropped: "index", "search", "tax" runs as
                                        // "search", "tax".
                                        if (words.size() < 2 || words.first() != u"index") return;
                                        runTestVerb(words.mid(1), log);
                                    });
}

namespace {

// A word that is no whole number means page 1; a number is passed on as it is.
qint64 pageWord(const QString& word)
{
    bool ok = false;
    const qint64 page = word.toLongLong(&ok);
    return ok ? page : 1;
}

// Falls back to the id, so that a hit whose node the library doesn't have still gets a readable
// line.
QString titleOf(const QString& id)
{
    const Node* node = Library::shared().nodePtr(id);
    return node ? node->title : id;
}

} // namespace

// An unknown verb, or one with too few words after it, writes nothing at all, so a driver waiting
// for a line must allow for none coming.
void WorkspaceIndex::runTestVerb(const QStringList& words, const QString& log)
{
    if (words.isEmpty()) return;
    const QString& verb = words.first();
    const QString rest = words.mid(1).join(u' ');
    if (verb == u"status") {
        // These are the counts setCounts last kept, not a fresh reading of the database, so they
        // can trail the work under way.
        appendLine(QStringLiteral("status items %1 waiting %2 chunks %3 unembedded %4 seconds ")
                           .arg(m_counts.items)
                           .arg(m_counts.waiting)
                           .arg(m_counts.chunks)
                           .arg(m_counts.unembedded) +
                       QString::asprintf("%.1f", m_counts.seconds),
                   log);
    } else if ((verb == u"search" || verb == u"within") && words.size() >= 2) {
        QString query = rest;
        std::optional<QSet<QString>> scope;
        // "within ID tax return" searches for "tax return" in that one item. With a single word
        // after it, "within tax" has no item to name and searches everywhere, as "search" does.
        if (verb == u"within" && words.size() >= 3) {
            scope = QSet<QString>{words[1]};
            query = words.mid(2).join(u' ');
        }
        // Shared with the callback, which may run after this function has returned. The time
        // logged therefore runs until the hits are delivered, not just until the search is asked
        // for.
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        search(query, verbSearchLimit, scope, [verb, query, log, clock](const Hits& hits) {
            const double ms = double(clock->nsecsElapsed()) / 1e6;
            appendLine(verb + QStringLiteral(" \"") + query + QStringLiteral("\" ") + QString::asprintf("%.1f", ms) +
                           QStringLiteral(" ms, ") + QString::number(hits.size()) + QStringLiteral(" hits"),
                       log);
            // One indented line for each hit: score, title, page and the start of the snippet,
            // with "-" for a hit that has no page.
            for (const Hit& hit : hits)
                appendLine(QStringLiteral("  ") + QString::asprintf("%.3f", hit.score) + u' ' + titleOf(hit.nodeID) +
                               QStringLiteral(" p") + (hit.page ? QString::number(*hit.page) : QStringLiteral("-")) +
                               QStringLiteral(" · ") + firstCharacters(hit.snippet, searchSnippetShown),
                           log);
        });
    } else if (verb == u"palette" && words.size() >= 2) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        // Goes through Search rather than this index's own search, so the two verbs can be
        // compared on the same words.
        Search::shared().find(rest, false, std::nullopt, std::nullopt, paletteLimit, {},
                              [rest, log, clock](const Search::Hits& hits) {
                                  const double ms = double(clock->nsecsElapsed()) / 1e6;
                                  appendLine(QStringLiteral("palette \"") + rest + QStringLiteral("\" ") +
                                                 QString::asprintf("%.1f", ms) + QStringLiteral(" ms, ") +
                                                 QString::number(hits.size()) + QStringLiteral(" hits"),
                                             log);
                                  // The line above gives the full number of hits; only the first
                                  // paletteLinesShown of them are listed.
                                  for (qsizetype i = 0; i < hits.size() && i < paletteLinesShown; ++i) {
                                      const Search::Hit& hit = hits[i];
                                      appendLine(QStringLiteral("  ") + hit.node.title + QStringLiteral(" p") +
                                                     (hit.page ? QString::number(*hit.page) : QStringLiteral("-")) +
                                                     QStringLiteral(" · ") +
                                                     firstCharacters(hit.snippet.value_or(QString()), paletteSnippetShown),
                                                 log);
                                  }
                              });
    } else if (verb == u"text" && words.size() >= 4) {
        // The words are the item's id, the first page and the last: "text ID 2 4" reads pages 2 to
        // 4, and "text ID 3 2" logs "nil".
        const qint64 first = pageWord(words[2]);
        const qint64 last = pageWord(words[3]);
        // A last page before the first names no range: nothing to read.
        const std::optional<QString> text =
            last < first ? std::nullopt : pageText(words[1], std::pair(first, last));
        appendLine(QStringLiteral("text ") + words[1] + u' ' + QString::number(first) + QStringLiteral("...") +
                       QString::number(last) + QStringLiteral(": ") +
                       (text ? firstCharacters(*text, textShown) : QStringLiteral("nil")),
                   log);
    } else if (verb == u"image" && words.size() >= 3) {
        const QString id = words[1];
        const QString typed = words[2];
        // The log repeats the page as it was typed, so the driver can match the answer to its
        // command, even where pageWord turned the word into 1. "nil" stands for no picture.
        pageImage(id, pageWord(typed), verbPictureSize, [id, typed, log](const std::optional<QString>& path) {
            appendLine(QStringLiteral("image ") + id + QStringLiteral(" p") + typed + QStringLiteral(": ") +
                           path.value_or(QStringLiteral("nil")),
                       log);
        });
    }
}

// The file is opened and closed again for each line, so a reader sees every line soon after it is
// written. If it can't be opened, the line is dropped without a sign.
void WorkspaceIndex::appendLine(const QString& line, const QString& log)
{
    QFile file(log);
    // Append when it opens, else the line starts the file.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write((line + u'\n').toUtf8());
}

} // namespace corbelia
