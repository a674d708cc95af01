/*
 * Turns the markdown of an answer into the list of blocks to draw. answerBlocks cuts the text into
 * sections at blank lines outside fences, takes each section's blocks from a shared cache or from
 * parseAnswerBlocks, then gives out ids and joins lists that a blank line had split.
 * parseAnswerBlocks walks a section line by line, tests the block kinds in a fixed order and
 * gathers the lines that none of them claims into a paragraph. The cache is a plain static without
 * a lock, so calls have to come from one thread.
 */
#include "coworker/panel/AnswerBlocks.h"

#include <QHash>
#include <QRegularExpression>

namespace corbelia {

namespace {

const QString fence = QStringLiteral("```");

bool isBlankButBreak(QChar c)
{
    return c.isSpace() && c != u'\n' && c != u'\r';
}

// The reference points into the hash, and adding another pattern may move its entries, so use it
// at once and do not keep it. The key is the pointer, not the characters, so pass string literals,
// whose address stays valid.
const QRegularExpression& re(const char* pattern)
{
    // The patterns are few and fixed; each compiled once per pattern text.
    // \s and \d take every Unicode space and digit, as the model may
    // write a no-break space after a list marker.
    static thread_local QHash<const char*, QRegularExpression> compiled;
    auto it = compiled.find(pattern);
    if (it == compiled.end())
        it = compiled.insert(pattern, QRegularExpression(QString::fromUtf8(pattern),
                                                         QRegularExpression::UseUnicodePropertiesOption));
    return *it;
}

bool isHeading(const QString& t)
{
    return re("^#{1,6}\\s+").match(t).hasMatch();
}

QHash<QString, QList<AnswerBlock::Kind>>& cache()
{
    static QHash<QString, QList<AnswerBlock::Kind>> sections;
    return sections;
}

// Splits one table line into cells. Escaped pipes are first hidden as U+0001, so neither the split
// nor the removal of the outer pipes takes them for borders: "| a \| b | c |" gives "a | b" and
// "c".
QStringList tableRow(QString t)
{
    t.replace(QStringLiteral("\\|"), QString(QChar(1)));
    if (t.startsWith(u'|')) t.remove(0, 1);
    if (t.endsWith(u'|')) t.chop(1);
    QStringList cells = t.split(u'|');
    for (QString& cell : cells) cell = trimmedLine(cell.replace(QChar(1), u'|'));
    return cells;
}

} // namespace

QString trimmedLine(const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && isBlankButBreak(text.at(from))) ++from;
    while (to > from && isBlankButBreak(text.at(to - 1))) --to;
    return text.mid(from, to - from);
}

// Three or more of the same mark, with or without spaces between: "---" and "* * *" match, "--"
// and "-*-" do not. The text must come trimmed, since the pattern spans the whole line.
bool isAnswerRule(const QString& trimmed)
{
    return re("^([-*_])(\\s*\\1){2,}$").match(trimmed).hasMatch();
}

std::optional<AnswerListLine> answerListItem(const QString& line)
{
    AnswerListLine item;
    // Indent is read from the untrimmed line, a tab counting four, so a tab and two spaces give 6.
    for (const QChar c : line) {
        if (c == u' ')
            item.indent += 1;
        else if (c == u'\t')
            item.indent += 4;
        else
            break;
    }
    const QString t = trimmedLine(line);
    // White space must follow the marker, and trimming has already taken it from the line's end,
    // so a lone "-" is not an item.
    if (const auto bullet = re("^[-*+]\\s+").match(t); bullet.hasMatch()) {
        item.rest = t.mid(bullet.capturedLength());
        return item;
    }
    // Nine digits at most, so the largest number, 999999999, still fits an int. Digits that toInt
    // cannot read give the item number 1.
    if (const auto numbered = re("^(\\d{1,9})[.)]\\s+").match(t); numbered.hasMatch()) {
        bool ok = false;
        const int n = numbered.captured(1).toInt(&ok);
        item.number = ok ? n : 1;
        item.rest = t.mid(numbered.capturedLength());
        return item;
    }
    return std::nullopt;
}

QList<AnswerBlock::Kind> parseAnswerBlocks(const QString& section)
{
    QList<AnswerBlock::Kind> blocks;
    // A leading U+2063, an invisible character, makes the whole section the Work line; nothing in
    // it is read as another kind of block.
    if (section.startsWith(QChar(0x2063))) {
        QString text = section.mid(1);
        text.replace(u'\n', u' ');
        blocks.append(AnswerBlock::Work{text});
        return blocks;
    }
    const QStringList lines = section.split(u'\n');
    QStringList pending;
    // Closes the open paragraph. The other kinds call it before they append, so that text stays
    // ahead of the block that follows it.
    const auto flush = [&] {
        if (pending.isEmpty()) return;
        blocks.append(AnswerBlock::Paragraph{pending.join(u' ')});
        pending.clear();
    };
    qsizetype i = 0;
    while (i < lines.size()) {
        const QString t = trimmedLine(lines.at(i));
        if (t.startsWith(fence)) {
            flush();
            QStringList code;
            // Code lines are kept untrimmed, so their indentation survives. Without a closing
            // fence the code runs to the end of the section, and i ends one past the size, which
            // the loop condition allows.
            ++i;
            while (i < lines.size() && !trimmedLine(lines.at(i)).startsWith(fence)) code.append(lines.at(i++));
            blocks.append(AnswerBlock::Code{code.join(u'\n')});
            ++i; // the closing fence, when there is one
            continue;
        }
        if (t.startsWith(u'|')) {
            flush();
            AnswerBlock::Table table;
            while (i < lines.size()) {
                const QString row = trimmedLine(lines.at(i));
                if (!row.startsWith(u'|')) break;
                // The line under the header, such as "| --- | --- |", is not stored, so the first
                // body row directly follows the header in rows.
                if (!re("^\\|?\\s*:?-{2,}").match(row).hasMatch()) table.rows.append(tableRow(row));
                ++i;
            }
            blocks.append(table);
            continue;
        }
        // Tested before lists, because "- - -" would also pass as a bullet.
        if (isAnswerRule(t)) {
            flush();
            blocks.append(AnswerBlock::Rule{});
            ++i;
            continue;
        }
        if (const auto heading = re("^#{1,6}\\s+").match(t); heading.hasMatch()) {
            flush();
            blocks.append(AnswerBlock::Heading{t.mid(heading.capturedLength())});
            ++i;
            continue;
        }
        if (t.startsWith(u'>')) {
            flush();
            QStringList quoted;
            while (i < lines.size()) {
                QString q = trimmedLine(lines.at(i));
                if (!q.startsWith(u'>')) break;
                // The whole run of leading marks comes off, so ">> a" becomes "a" and the nesting
                // depth is not kept.
                qsizetype n = 0;
                while (n < q.size() && q.at(n) == u'>') ++n;
                quoted.append(trimmedLine(q.mid(n)));
                ++i;
            }
            blocks.append(AnswerBlock::Quote{quoted.join(u' ')});
            continue;
        }
        if (answerListItem(lines.at(i))) {
            flush();
            AnswerBlock::List list;
            // The open indent levels, strictly increasing. Lines indented 0, 2, 4, 2, 0 get depths
            // 0, 1, 2, 1, 0. A deeper item opens one level however far it is indented, and depth
            // stops at 4.
            QList<int> indents;
            while (i < lines.size()) {
                const QString line = lines.at(i);
                const QString lt = trimmedLine(line);
                if (const auto item = answerListItem(line)) {
                    while (!indents.isEmpty() && item->indent < indents.last()) indents.removeLast();
                    if (indents.isEmpty() || indents.last() < item->indent) indents.append(item->indent);
                    AnswerBlock::ListItem entry;
                    entry.depth = indents.size() < 5 ? int(indents.size()) - 1 : 4;
                    entry.number = item->number;
                    entry.text = item->rest;
                    if (const auto box = re("^\\[( |x|X)\\]\\s+").match(item->rest); box.hasMatch()) {
                        entry.task = box.captured(0).toLower().contains(u'x');
                        entry.text = item->rest.mid(box.capturedLength());
                    }
                    list.items.append(entry);
                } else if (lt.startsWith(u'|') || lt.startsWith(fence) || lt.startsWith(u'>') || isAnswerRule(lt) ||
                           isHeading(lt)) {
                    break;
                } else {
                    // A line without a marker continues the item above. There is one, because the
                    // loop starts on the very line that answerListItem has just accepted.
                    list.items.last().text += u' ' + lt;
                }
                ++i;
            }
            blocks.append(list);
            continue;
        }
        pending.append(t);
        ++i;
    }
    flush();
    return blocks;
}

QList<AnswerBlock> answerBlocks(const QString& markdown)
{
    QString text = markdown;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList sections;
    QStringList current;
    bool inFence = false;
    for (const QString& line : text.split(u'\n')) {
        const QString t = trimmedLine(line);
        // While a fence is open, blank lines stay in the section, so code with empty lines is not
        // cut apart.
        if (t.startsWith(fence)) inFence = !inFence;
        if (!t.isEmpty() || inFence) {
            current.append(line);
        } else if (!current.isEmpty()) {
            sections.append(current.join(u'\n'));
            current.clear();
        }
    }
    if (!current.isEmpty()) sections.append(current.join(u'\n'));

    auto& parsed = cache();
    // Tested once per call, so one long answer can carry the cache past 600 before the next call
    // empties it.
    if (parsed.size() > 600) parsed.clear();
    QList<AnswerBlock> blocks;
    for (qsizetype s = 0; s < sections.size(); ++s) {
        const QString& section = sections.at(s);
        QList<AnswerBlock::Kind> kinds;
        if (const auto hit = parsed.constFind(section); hit != parsed.cend()) {
            kinds = *hit;
        } else {
            kinds = parseAnswerBlocks(section);
            // The last section is left out: while it grows, each step would leave behind an entry
            // for a text that is already outdated.
            if (s != sections.size() - 1) parsed.insert(section, kinds);
        }
        // If section 0 has 70 blocks, ids 0 to 69 are taken and section 1 starts at 70 instead of
        // 64.
        const int base = blocks.isEmpty() ? int(s) * 64 : std::max(int(s) * 64, blocks.last().id + 1);
        for (qsizetype b = 0; b < kinds.size(); ++b) {
            const auto* list = std::get_if<AnswerBlock::List>(&kinds.at(b));
            auto* before = blocks.isEmpty() ? nullptr : std::get_if<AnswerBlock::List>(&blocks.last().kind);
            // A list continues the one before it if it opens its section and both lists begin
            // numbered or both unnumbered. The joined list keeps the earlier id. blocks holds
            // copies, so the cached kinds stay unchanged.
            if (b == 0 && list && before && !list->items.isEmpty() && !before->items.isEmpty() &&
                list->items.first().number.has_value() == before->items.first().number.has_value()) {
                before->items.append(list->items);
                before->loose = true;
                continue;
            }
            blocks.append(AnswerBlock{base + int(b), kinds.at(b)});
        }
    }
    return blocks;
}

} // namespace corbelia
