#pragma once

#include "pages/document/AttributedText.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace corbelia {

class ItemLookup;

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

// A mention written "[@label](node:id)" becomes a chip when `items` knows the
// id, and stays text otherwise.
QString doc(const QString& text, const QStringList& keeping, const ItemLookup& items);
QString plain(const QString& documentJSON, bool coworker);
std::vector<Line> lines(const QString& documentJSON);
// The lines of rich text as the page reader builds it.
std::vector<Line> lines(const AttributedText& text);
QString inlineText(const AttributedText& paragraph, const std::optional<QString>& raw, bool coworker);
AttributedText paragraph(const QString& line, const ItemLookup& items);
AttributedText mentions(const QString& text, const ItemLookup& items);
AttributedText links(const QString& text);

} // namespace NotesText

} // namespace corbelia
