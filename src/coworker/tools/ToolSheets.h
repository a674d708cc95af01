#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace corbelia {

// A spreadsheet or delimited text file as the tool server gives it to the
// model: every sheet's rows as CSV lines under "## Sheet: NAME", up to
// 200,000 characters in all, with a line saying so where the reader held
// rows or columns back; a workbook that does not open gives its error in
// brackets. The search index keeps only a sheet's first rows, so this text
// is made from the file itself. Stateless; any thread.
namespace ToolSheets {

// The file's extensions read as sheets.
bool isSheet(const QString& path);
// The text, a workbook read in a child of our own program where one runs,
// so that a workbook that ends its reader ends only the child.
QString sheetText(const QString& path);
// The text, read in this process.
QString readHere(const QString& path);
// The child's mode: none without "--sheet-text FILE OUT"; otherwise 0 once
// the text is in OUT and "wrote OUT" printed.
std::optional<int> runMode(const QStringList& arguments);

inline constexpr qsizetype textBudget = 200'000;

} // namespace ToolSheets

} // namespace corbelia
