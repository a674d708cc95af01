#pragma once

#include "library/Node.h"
#include "pages/AttributedText.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace corbelia {

class Library;

// Converts card notes between their rich document (page JSON), its
// attributed text and two text forms: the plain form stored for search
// (a mention reads "@" and its label) and the coworker form (a mention reads
// "[@label](node:id)"). Text turned back into a document takes back the rich
// form of every line that stood unchanged in an earlier document.
namespace NotesText {

// One paragraph of a notes document.
struct Line {
    QString plain;
    QString coworker;
    AttributedText piece; // the paragraph with its separator, all attributes kept
};

// Finds the node a mention names; the default asks Library::shared().
using NodeLookup = std::function<std::optional<Node>(const QString& id)>;

QString doc(const QString& text, const QStringList& keeping, const NodeLookup& lookup = {});
QString plain(const QString& documentJSON, bool coworker);
std::vector<Line> lines(const QString& documentJSON);
// The lines of rich text as the page reader builds it.
std::vector<Line> lines(const AttributedText& text);
QString inlineText(const AttributedText& paragraph, const std::optional<QString>& raw, bool coworker);
AttributedText paragraph(const QString& line, const NodeLookup& lookup = {});
AttributedText mentions(const QString& text, const NodeLookup& lookup = {});
AttributedText links(const QString& text);

} // namespace NotesText

} // namespace corbelia
