/*
 * Turns a spreadsheet into text, one headed block for each sheet. For workbook files, sheetText
 * starts this program again as a child, where runMode reads the file through readHere, writes the
 * text to a file and reports on standard output. Delimited files are read in the calling process,
 * as is everything when no program is set. A failure comes back as a sentence in brackets in place
 * of the text.
 */
#include "coworker/tools/ToolSheets.h"

#include "library/Library.h"
#include "library/NodeText.h"
#include "library/ReaderChildren.h"
#include "office/sheets/Workbook.h"
#include "platform/AtomicFile.h"
#include "search/TextExtraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

namespace corbelia::ToolSheets {

namespace {

// Shared by both sides: sheetText passes the flag, the sheet's path and the output path, and
// runMode reads them in that order.
const QString flag = QStringLiteral("--sheet-text");

// What the reader held back of a sheet, so that the model does not take
// the rows it has for all of them.
QString heldBack(const SheetData& sheet)
{
    if (!sheet.truncated) return {};
    const QString rows = (sheet.atLeast ? QStringLiteral("at least ") : QString()) + QString::number(sheet.totalRows);
    // With 500 rows of 20 columns read out of at least 90000, this says "at least 90000 rows" and
    // "the first 500 rows of its first 20 columns". The larger column count is named, so the total
    // is never below what is shown.
    return QStringLiteral("\n(… the sheet has ") + rows + QStringLiteral(" rows and ") +
           QString::number(std::max(sheet.totalColumns, sheet.columnCount)) + QStringLiteral(" columns; these are the first ") +
           QString::number(sheet.rows.size()) + QStringLiteral(" rows of its first ") + QString::number(sheet.columnCount) +
           QStringLiteral(" columns)");
}

} // namespace

// Goes by the name's last suffix alone, in any case: "A.XLSX" counts, "a.csv.bak" does not.
bool isSheet(const QString& path)
{
    static const QStringList extensions = {QStringLiteral("xlsx"), QStringLiteral("xlsm"), QStringLiteral("csv"),
                                           QStringLiteral("tsv")};
    return extensions.contains(QFileInfo(path).suffix().toLower());
}

QString readHere(const QString& path)
{
    if (TextExtraction::isSpecialFile(path)) return u'(' + Workbook::damagedMessage() + u')';
    std::optional<Workbook::Opened> opened;
    try {
        // Every row the text budget can hold: each is at least a character
        // and a line feed.
        opened = Workbook::open(path, textBudget / 2);
    } catch (const Library::SaveError& error) {
        return u'(' + error.errorDescription().value_or(Workbook::damagedMessage()) + u')';
    } catch (const std::exception&) {
        return u'(' + Workbook::damagedMessage() + u')';
    }
    QStringList pieces;
    qsizetype total = 0;
    for (const QString& name : opened->names) {
        // Tested between sheets, so a sheet once begun is added whole. With a budget of 100 and
        // pieces of 60 and 70, both are taken, a third isn't read, and the 132 joined characters
        // are cut at the end.
        if (total >= textBudget) break;
        const std::optional<SheetData> sheet = opened->read(name);
        if (!sheet) continue;
        QStringList lines;
        for (const QStringList& cells : sheet->rows) {
            // Also true of a row without cells. Skipped rows still count in the held-back note, so
            // it may name more rows than there are lines.
            if (std::all_of(cells.begin(), cells.end(), [](const QString& c) { return c.isEmpty(); })) continue;
            lines << TextExtraction::csvLine(cells);
        }
        const QString piece = QStringLiteral("## Sheet: ") + name + u'\n' + lines.join(u'\n') + heldBack(*sheet);
        total += piece.size();
        pieces << piece;
    }
    return firstCharacters(pieces.join(QStringLiteral("\n\n")), textBudget);
}

QString sheetText(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    // Delimited text is a bounded read of plain text: read here.
    const QString program = ReaderChildren::ownProgram();
    if (program.isEmpty() || extension == QLatin1String("csv") || extension == QLatin1String("tsv")) return readHere(path);
    ReaderChildren::Request request;
    request.program = program;
    request.arguments = [path](const QString& out) { return QStringList{flag, path, out}; };
    request.file = path;
    request.outName = QStringLiteral("sheet.txt");
    request.refusal = "no answer";
    request.topic = QStringLiteral("coworker");
    request.verb = QStringLiteral("reading");
    request.worker = QStringLiteral("sheet reader");
    const ReaderChildren::Result ran = ReaderChildren::shared().run(request);
    // Whatever else became of the child, the caller gets a sentence and not an error.
    if (ran.outcome != ReaderChildren::Outcome::drawn) return u'(' + Workbook::damagedMessage() + u')';
    return QString::fromUtf8(ran.answer);
}

// Gives none when the flag is missing or fewer than two arguments follow it, so the caller can
// tell that this mode wasn't asked for. It calls readHere directly, so the child starts no child
// of its own.
std::optional<int> runMode(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0 || arguments.size() - at - 1 < 2) return std::nullopt;
    const QString out = QDir::current().absoluteFilePath(arguments[at + 2]);
    const QString text = readHere(QDir::current().absoluteFilePath(arguments[at + 1]));
    // Through a temporary and a rename: the reader never sees half of it.
    const bool wrote = AtomicFile::write(out, text.toUtf8()) == 0;
    // Names the output path as it was given, not the absolute one made from it.
    const QByteArray line = wrote ? "wrote " + QFile::encodeName(arguments[at + 2]) + '\n' : QByteArray("no answer\n");
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    // The status tells only whether the text was written: a damaged workbook still ends with 0,
    // its sentence being the text.
    return wrote ? 0 : 1;
}

} // namespace corbelia::ToolSheets
