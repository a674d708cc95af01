#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace corbelia {

// The named symbols a page's icon can be ("AlarmClock", "Plane", "Bin2"):
// every name the catalogue knows with the system symbol it stands for, the
// ordered list the icon picker offers, each listed name's label and search
// text, and the resolver from any icon value to a drawable symbol. The
// tables are built once, on first use, from any thread, and never change.
namespace SymbolCatalogue {

// Every name, as stored, in the catalogue's order (277).
const QStringList& allSymbolNames();
// Name → system symbol; several names share one.
const QHash<QString, QString>& symbolAliases();
// Name → extra search words, separated by single spaces.
const QHash<QString, QString>& symbolKeywords();
// The names the Icons tab shows first, in this order.
const QStringList& leadingSymbolNames();

// The Icons tab's list: the leading names, then the rest in code-value
// order, each system symbol offered once (257).
const QStringList& pickerSymbolNames();
// Each listed name's label ("Alarm Clock"), and its lower-cased search
// text: the label, the extra words and the system symbol's words, on three
// lines.
const QHash<QString, QString>& symbolLabels();
const QHash<QString, QString>& symbolSearchText();
// A name split into words: "AlarmClock" → "Alarm Clock", "Bin2" → "Bin 2".
QString spacedSymbolLabel(const QString& name);

// The system symbol an icon value stands for: a catalogue name's symbol
// (matched with its case), a value that is a system symbol itself, or none.
std::optional<QString> symbolName(const QString& value);

// A query trimmed of spaces and tabs (never of line breaks), and that
// lowercased.
QString trimBlanks(const QString& query);
QString normalisedQuery(const QString& query);
// The listed names whose search text holds the query, in list order; every
// name for a blank query.
QStringList search(const QString& query);

} // namespace SymbolCatalogue

} // namespace corbelia
