#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

class QUrl;

namespace corbelia {

struct Node;

// One stretch of an answer's running text: styled characters, or a link to
// a library item that the flow draws as a chip.
struct AnswerRun {
    enum class Kind { text, item };
    Kind kind = Kind::text;
    QString text; // the characters, or the item link's label
    bool bold = false;
    bool italic = false;
    bool code = false;
    std::optional<QString> link; // a web link's target as written
    // Item runs only.
    QString id;
    std::optional<int> page;
    std::optional<QString> find;
    bool pageOnly = false;
    bool operator==(const AnswerRun&) const = default;
};

// The small inline grammar of answers: bold, italic, code, struck text,
// markdown links and `node:` item links. Whatever does not parse stays the
// characters that were written.
namespace AnswerRuns {
// The item a link names when it may be opened: it exists and neither it
// nor a folder above it is in the trash.
using ItemLookup = std::function<std::optional<Node>(const QString& id)>;
// The lookup of the shared library. Main thread.
ItemLookup libraryLookup();

QList<AnswerRun> build(const QString& text, bool bold, const ItemLookup& lookup);
void appendRuns(QStringView slice, bool bold, bool italic, QList<AnswerRun>& into, const ItemLookup& lookup);

struct FoundLink {
    QStringView label;
    QStringView target;
    qsizetype end = 0; // just after the closing ")", within the slice
};
// `slice` starts at a "[".
std::optional<FoundLink> scanLink(QStringView slice);
// Thin and no-break spaces between digit groups become narrow no-break spaces.
QString narrowDigitSpaces(const QString& text);
} // namespace AnswerRuns

// The one rule for a web link clicked in an answer or on a source chip:
// "https" and "http" with a host, "mailto" and "tel"; nothing else opens.
bool linkMayOpen(const QUrl& url);
// Opens the link with the system when the rule allows it.
void openLinkURL(const QUrl& url);
// A target as written: nothing when absent or when it does not parse.
std::optional<QUrl> parsedLink(const std::optional<QString>& target);
void openLink(const std::optional<QString>& target);

} // namespace corbelia
