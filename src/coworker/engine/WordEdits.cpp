/*
 * Applies word edits to a page held as a JSON tree of blocks. applyWordEdits renders the blocks as
 * text, finds an edit's old words in it, maps that range back to the blocks it touches, builds new
 * blocks from the changed markdown and splices them in. The lists blocks, numbers and texts run in
 * step through all of this, so a later edit searches the text that earlier ones left. An edit
 * inside one table goes through writeTableBack, which saves what markdown can't carry. The page
 * passed in is never changed: a caller gets the finished document or a PageEditFailure.
 */
#include "coworker/engine/WordEdits.h"

#include "coworker/engine/CoworkerPrompt.h"
#include "library/NodeText.h"
#include "pages/document/PageMarkdown.h"
#include "platform/JSONWriter.h"

namespace corbelia {

namespace {

const QString kType = QStringLiteral("type");
const QString kContent = QStringLiteral("content");
const QString kAttrs = QStringLiteral("attrs");

// Where the search stops. The failure message in applyWordEdits gives counts up to eight as they
// are and calls nine "many", so looking further would tell nothing more.
constexpr int maximumMatches = 9;

// Old words as quoted in a failure message: 80 characters stand whole, while 81 become the first
// 77 and an ellipsis.
QString shown(const QString& old)
{
    return characterCount(old) >= 81 ? firstCharacters(old, 77) + QStringLiteral("…") : old;
}

// Kind "picture" with number 2 gives "[picture 2]".
QString marker(const QString& kind, int number)
{
    return u'[' + kind + u' ' + QString::number(number) + u']';
}

// A number counts only for a block that has a marker kind; a numbered block without one still
// reads as markdown.
QString blockText(const QJsonObject& block, std::optional<int> number)
{
    if (number)
        if (const std::optional<QString> kind = CoworkerPrompt::markerKind(block)) return marker(*kind, *number);
    // Trimmed, so that the blank line applyWordEdits puts between blocks is the only space between
    // them.
    return PageMarkdown::markdownBlock(block).trimmed();
}

// The children of a node: the rows of a table as well as the cells of a row. A node without
// content gives an empty array.
QJsonArray rows(const QJsonObject& node)
{
    return node.value(kContent).toArray();
}

// A line break inside the paragraph rules it out, since a markdown table keeps each cell on one
// line.
bool isPlainCellParagraph(const QJsonObject& node)
{
    if (node.value(kType).toString() != QLatin1String("paragraph")) return false;
    for (const QJsonValue& child : node.value(kContent).toArray())
        if (child.toObject().value(kType).toString() == QLatin1String("hardBreak")) return false;
    return true;
}

// Whether a markdown table can hold the cell without loss: a header cell in row 0 or a body cell
// below it, not merged, with no content or one paragraph on a single line.
bool isPlainCell(const QJsonObject& cell, qsizetype row)
{
    const QJsonValue type = cell.value(kType);
    if (!type.isString()) return false;
    if (type.toString() != (row == 0 ? QLatin1String("tableHeader") : QLatin1String("tableCell"))) return false;
    const QJsonObject attrs = cell.value(kAttrs).toObject();
    for (const QString& span : {QStringLiteral("colspan"), QStringLiteral("rowspan")}) {
        const QJsonValue value = attrs.value(span);
        // Only a whole number other than 1 marks a merged cell. A span that is absent, not a
        // number or a fraction such as 1.5 is passed over.
        if (value.isDouble() && value.toDouble() == double(value.toInteger()) && value.toInteger() != 1) return false;
    }
    const QJsonArray content = cell.value(kContent).toArray();
    if (content.size() > 1) return false;
    if (content.size() == 1) {
        const QJsonObject only = content.at(0).toObject();
        if (!only.value(kType).isString() || !isPlainCellParagraph(only)) return false;
    }
    return true;
}

// The label is "The" or, among several edits, "Edit 2: its", so the text after it has to begin in
// the middle of a sentence.
QString tableMessage(const QString& label)
{
    return label + QStringLiteral(" new words change the rows or cells of a table with merged cells or cells of more "
                                  "than one line, which can't be written back from words: change only the words "
                                  "inside its cells. Nothing was changed.");
}

// Searches `needle` from each match's start plus one, so that overlapping
// occurrences count.
QList<std::pair<qsizetype, qsizetype>> searchAll(const QString& needle, const QString& haystack)
{
    QList<std::pair<qsizetype, qsizetype>> out;
    // An empty needle would be found at every position.
    if (needle.isEmpty()) return out;
    // In "aaa" the needle "aa" is found at 0 and at 1, so it counts as two matches and the edit is
    // refused as unclear.
    for (qsizetype at = haystack.indexOf(needle); at >= 0 && out.size() < maximumMatches;
         at = haystack.indexOf(needle, at + 1))
        out.append({at, needle.size()});
    return out;
}

} // namespace

// Entries that don't fit are skipped rather than failing the call, so the numbers in later
// messages count the edits kept: when the first entry is dropped, the second is "Edit 1".
std::vector<PageEdit> pageEdits(const QJsonValue& edits)
{
    std::vector<PageEdit> out;
    if (!edits.isArray()) return out;
    for (const QJsonValue& value : edits.toArray()) {
        if (!value.isObject()) continue;
        const QJsonObject edit = value.toObject();
        if (edit.isEmpty() || !edit.value(QStringLiteral("old")).isString()) continue;
        const QJsonValue replacement = edit.value(QStringLiteral("new"));
        // Without a string "new" the replacement is empty, and the edit deletes its old words.
        out.push_back({edit.value(QStringLiteral("old")).toString(), replacement.isString() ? replacement.toString() : QString()});
    }
    return out;
}

namespace WordEdits {

// The list of numbers may be shorter than the blocks; those past its end count as unnumbered.
QStringList blockTexts(const QJsonArray& blocks, const QList<std::optional<int>>& numbers)
{
    QStringList out;
    for (qsizetype i = 0; i < blocks.size(); ++i)
        out.append(blockText(blocks.at(i).toObject(), i < numbers.size() ? numbers.at(i) : std::nullopt));
    return out;
}

// The map has one entry for each unit of the result. "a  b" becomes "a b" with the map 0, 1, 3:
// the space points to the first of its run. A run at the end still leaves one space.
std::pair<QString, QList<qsizetype>> foldWhitespace(const QString& text)
{
    QString out;
    QList<qsizetype> map;
    bool inRun = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate() && c.isSpace()) {
            // While the result is empty nothing is written, which drops a leading run.
            if (!inRun && !out.isEmpty()) {
                out.append(u' ');
                map.append(i);
            }
            inRun = true;
            continue;
        }
        inRun = false;
        out.append(c);
        map.append(i);
    }
    return {out, map};
}

// The folded search runs only when the exact one finds nothing, so looser matches never make an
// exact one ambiguous.
QList<std::pair<qsizetype, qsizetype>> findOldWords(const QString& old, const QString& page)
{
    const QList<std::pair<qsizetype, qsizetype>> exact = searchAll(old, page);
    if (!exact.isEmpty()) return exact;
    const auto [foldedPage, map] = foldWhitespace(page);
    // Folding leaves one space of a run at the end of the old words. It has to go, or words copied
    // with a line break after them would fail at the end of the page. Old words of nothing but
    // space become empty and match nothing.
    QString foldedOld = foldWhitespace(old).first;
    while (foldedOld.endsWith(u' ') || foldedOld.endsWith(u'\t')) foldedOld.chop(1);
    while (foldedOld.startsWith(u' ') || foldedOld.startsWith(u'\t')) foldedOld.remove(0, 1);
    QList<std::pair<qsizetype, qsizetype>> out;
    for (const auto& [at, length] : searchAll(foldedOld, foldedPage)) {
        const qsizetype start = map.at(at);
        // Taken from the last matched unit plus one, as the entry after the match may not exist or
        // may lie beyond more white space. Old "a b" in the page "a  b c" matches three folded
        // units; the last maps to 3, so the range is 0 to 4 and covers both spaces.
        const qsizetype end = map.at(at + length - 1) + 1;
        out.append({start, end - start});
    }
    return out;
}

// Compares three tables: the old one, the same one read back from its own markdown (the base) and
// the new one. Where new and base differ, the edit made the change; where old and base differ,
// markdown lost something, and the old cell is kept for it.
QJsonObject writeTableBack(const QJsonObject& made, const QJsonObject& old, const QString& oldText,
                           const QString& label)
{
    const QJsonArray oldRows = rows(old);
    const QJsonArray baseBlocks = PageMarkdown::document(oldText).value(kContent).toArray();
    std::optional<QJsonArray> baseRows;
    if (!baseBlocks.isEmpty() && baseBlocks.at(0).toObject().value(kType).toString() == QLatin1String("table"))
        baseRows = rows(baseBlocks.at(0).toObject());
    const QJsonArray newRows = rows(made);
    // The old table reads back as another shape: the words cannot be matched
    // to its cells, so they stand as they were written.
    if (!baseRows || baseRows->size() != oldRows.size()) return made;

    // The shape holds when the row counts agree and each row has as many cells as its base row.
    bool sameShape = newRows.size() == baseRows->size();
    for (qsizetype i = 0; sameShape && i < newRows.size(); ++i)
        sameShape = rows(newRows.at(i).toObject()).size() == rows(baseRows->at(i).toObject()).size();
    if (sameShape) {
        QJsonArray merged;
        bool failed = false;
        for (qsizetype i = 0; i < oldRows.size() && !failed; ++i) {
            QJsonObject oldRow = oldRows.at(i).toObject();
            QJsonArray oldCells = rows(oldRow);
            const QJsonArray baseCells = rows(baseRows->at(i).toObject());
            const QJsonArray newCells = rows(newRows.at(i).toObject());
            for (qsizetype j = 0; j < baseCells.size(); ++j) {
                // A cell the edit left alone stays exactly as it was, including what its markdown
                // doesn't show.
                if (newCells.at(j) == baseCells.at(j)) continue;
                // The old row can have fewer cells than its markdown reads back with, so a changed
                // cell may have no old one to go into. The checks below then throw, because the
                // two counts differ.
                if (j >= oldCells.size()) {
                    failed = true;
                    break;
                }
                QJsonObject cell = oldCells.at(j).toObject();
                const QJsonArray content = newCells.at(j).toObject().value(kContent).toArray();
                // Only the content is replaced, so spans and other settings stay. A cell emptied
                // of words gets an empty paragraph rather than no block at all.
                cell.insert(kContent, content.isEmpty() ? QJsonArray{QJsonObject{{kType, QStringLiteral("paragraph")}}}
                                                        : content);
                oldCells.replace(j, cell);
            }
            oldRow.insert(kContent, oldCells);
            merged.append(oldRow);
        }
        if (!failed) {
            QJsonObject kept = old;
            kept.insert(kContent, merged);
            return kept;
        }
    }
    // The rows or cells changed: only a table of plain cells can take that.
    for (qsizetype i = 0; i < oldRows.size(); ++i) {
        const QJsonArray oldCells = rows(oldRows.at(i).toObject());
        // When the counts differ, the row can't be expressed cell by cell in markdown, and a
        // rebuilt table would lose its layout.
        if (oldCells.size() != rows(baseRows->at(i).toObject()).size()) throw PageEditFailure(tableMessage(label));
        for (const QJsonValue& cell : oldCells)
            if (!isPlainCell(cell.toObject(), i)) throw PageEditFailure(tableMessage(label));
    }
    return made;
}

} // namespace WordEdits

// Edits apply in order, each to the result of the one before, so a second edit must quote the
// words as the first left them. All work is on copies, and a throw at any edit discards the
// earlier ones too.
QJsonObject applyWordEdits(const std::vector<PageEdit>& edits, const QJsonObject& page)
{
    QJsonArray blocks = page.value(kContent).toArray();
    // The picture and embed blocks of the page as it came in. The list is never changed
    // afterwards, so "[picture 2]" means the same block through all the edits, even after picture
    // 1 has been deleted.
    QJsonArray pictures;
    QList<std::optional<int>> numbers;
    for (const QJsonValue& value : blocks) {
        if (CoworkerPrompt::markerKind(value.toObject())) {
            pictures.append(value);
            // Numbers start at 1: the size after appending is the number of the block just added.
            numbers.append(int(pictures.size()));
        } else {
            numbers.append(std::nullopt);
        }
    }
    QStringList texts = WordEdits::blockTexts(blocks, numbers);

    for (size_t e = 0; e < edits.size(); ++e) {
        const PageEdit& edit = edits[e];
        const QString label = edits.size() < 2 ? QStringLiteral("The") : QStringLiteral("Edit ") + QString::number(e + 1) + QStringLiteral(": its");
        // White space alone is refused here, before it could match the gaps between blocks.
        if (edit.old.trimmed().isEmpty())
            throw PageEditFailure(label + QStringLiteral(" old words are empty: copy the words to change from the page. Nothing was changed."));
        QString text;
        // Where each block begins in the joined text. "Hello" and "World" start at 0 and 7, as the
        // blank line between them takes two units.
        QList<qsizetype> starts;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (i > 0) text += QStringLiteral("\n\n");
            starts.append(text.size());
            text += texts.at(i);
        }
        const auto matches = WordEdits::findOldWords(edit.old, text);
        if (matches.isEmpty())
            throw PageEditFailure(label + QStringLiteral(" old words aren't in the page as it is now (“") + shown(edit.old) +
                                  QStringLiteral("”): read it again and copy them exactly. Nothing was changed."));
        if (matches.size() > 1)
            throw PageEditFailure(label + QStringLiteral(" old words are in the page ") +
                                  (matches.size() > 8 ? QStringLiteral("many") : QString::number(matches.size())) +
                                  QStringLiteral(" times (“") + shown(edit.old) +
                                  QStringLiteral("”): give more of the words around them, so they're found once. Nothing was changed."));
        const auto [location, length] = matches.first();
        qsizetype b1 = -1, b2 = -1;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const qsizetype start = starts.at(i), end = start + texts.at(i).size();
            // The first touched block is the first to end after the match begins; the last is the
            // last to begin before the match ends. For "lo\n\nWo" in "Hello\n\nWorld" the match
            // runs from 3 to 9, so b1 is 0 and b2 is 1.
            if (b1 < 0 && end > location) b1 = i;
            if (start < location + length) b2 = i;
        }
        if (b1 < 0 || b2 < 0 || b2 < b1)
            throw PageEditFailure(label + QStringLiteral(" old words are only space between blocks: copy words of the page. Nothing was changed."));
        const qsizetype firstStart = starts.at(b1);
        const qsizetype lastEnd = starts.at(b2) + texts.at(b2).size();
        // Old words may begin or end in the gap between blocks, outside the first or last block
        // touched. Head or tail is then empty, where a plain subtraction would give a negative
        // length.
        const QString head = location > firstStart ? text.mid(firstStart, location - firstStart) : QString();
        const QString tail = location + length < lastEnd ? text.mid(location + length, lastEnd - location - length) : QString();
        // Replacing "lo\n\nWo" by "p wo" in that example joins "Hel", "p wo" and "rld" into "Help
        // world": one block where there were two.
        const QString changed = head + edit.replacement + tail;

        QJsonArray made;
        // When nothing is left, no blocks are made and the touched ones simply go.
        if (!changed.trimmed().isEmpty())
            made = PageMarkdown::document(CoworkerPrompt::isolateMarkers(changed)).value(kContent).toArray();
        // Only an edit that stays within a single table can be compared with the old one; one that
        // reaches into a neighbour takes the new blocks as parsed.
        if (b1 == b2 && blocks.at(b1).toObject().value(kType).toString() == QLatin1String("table")) {
            qsizetype tables = 0, at = -1;
            for (qsizetype i = 0; i < made.size(); ++i)
                if (made.at(i).toObject().value(kType).toString() == QLatin1String("table")) {
                    ++tables;
                    at = i;
                }
            // With exactly one table among the new blocks it is clear which one the old table
            // became.
            if (tables == 1)
                made.replace(at, WordEdits::writeTableBack(made.at(at).toObject(), blocks.at(b1).toObject(),
                                                           texts.at(b1), label));
        }
        QList<std::optional<int>> madeNumbers;
        QStringList madeTexts;
        for (qsizetype i = 0; i < made.size(); ++i) {
            const std::optional<int> n = CoworkerPrompt::markerNumber(made.at(i).toObject(), pictures);
            // A marker that comes through the edit brings back the stored block with all its
            // fields, which the marker text alone couldn't give. A picture whose marker was edited
            // away is gone.
            if (n) made.replace(i, pictures.at(*n - 1));
            madeNumbers.append(n);
            // Rendered after the swap, so the next edit finds the same marker text in the page.
            madeTexts.append(blockText(made.at(i).toObject(), n));
        }
        // From the back, so that each removal leaves the lower indexes valid.
        for (qsizetype i = b2; i >= b1; --i) {
            blocks.removeAt(i);
            numbers.removeAt(i);
            texts.removeAt(i);
        }
        for (qsizetype i = 0; i < made.size(); ++i) {
            blocks.insert(b1 + i, made.at(i));
            numbers.insert(b1 + i, madeNumbers.at(i));
            texts.insert(b1 + i, madeTexts.at(i));
        }
    }
    // A document keeps at least one block, even when the edits delete everything.
    if (blocks.isEmpty()) blocks.append(QJsonObject{{kType, QStringLiteral("paragraph")}});
    // Starting from the page keeps its other top-level fields.
    QJsonObject out = page;
    out.insert(kType, QStringLiteral("doc"));
    out.insert(kContent, blocks);
    return out;
}

// A failed write is thrown as a PageEditFailure too, so callers have one kind of failure to
// report.
QString applyPageEdits(const std::vector<PageEdit>& edits, const QJsonObject& page)
{
    const std::optional<QString> json = JSONWriter::string(applyWordEdits(edits, page));
    if (!json) throw PageEditFailure(QStringLiteral("Couldn't write the page. Try again."));
    return *json;
}

} // namespace corbelia
