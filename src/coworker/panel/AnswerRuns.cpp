/*
 * Reads the inline markup of answer text into styled runs and opens link targets. build starts
 * appendRuns, which scans from left to right, gathers plain characters in a buffer and calls
 * itself for the text between a pair of markers, handing the style down. Links found by scanLink
 * go through handleLink, which makes a web link run or, when the lookup accepts the id, an item
 * run. openLink takes a target through parsedLink and linkMayOpen before the system gets it.
 */
#include "coworker/panel/AnswerRuns.h"

#include "library/Library.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace corbelia {

namespace AnswerRuns {

namespace {

bool startsAt(QStringView s, qsizetype at, QStringView marker)
{
    return s.mid(at).startsWith(marker);
}

AnswerRun textRun(const QString& text, bool bold, bool italic)
{
    AnswerRun run;
    run.text = text;
    run.bold = bold;
    run.italic = italic;
    return run;
}

// For "node:abc?page=4&find=heat" the run gets id "abc", page 4 and find "heat". A target without
// the "node:" prefix is stored as written; its scheme is tested when openLink is called.
void handleLink(const FoundLink& link, bool bold, bool italic, QList<AnswerRun>& into, const ItemLookup& lookup)
{
    QString label = link.label.toString();
    label.remove(u'@');
    const QString target = link.target.toString();
    if (!target.startsWith(QStringLiteral("node:"))) {
        AnswerRun run = textRun(label, bold, italic);
        run.link = target;
        into.append(run);
        return;
    }
    const QString rest = target.mid(5);
    const qsizetype query = rest.indexOf(u'?');
    AnswerRun run;
    run.kind = AnswerRun::Kind::item;
    run.id = query < 0 ? rest : rest.left(query);
    run.text = label;
    if (query >= 0) {
        // A query alone is not a URL, so a dummy scheme goes in front and QUrl splits and decodes
        // it. If strict parsing refuses it, the item link remains, without page or find.
        const QUrl url(QStringLiteral("x:") + rest.mid(query), QUrl::StrictMode);
        if (url.isValid()) {
            const QUrlQuery items(url);
            bool pageSeen = false;
            for (const auto& [name, value] : items.queryItems(QUrl::FullyDecoded)) {
                // The first page parameter decides, even when its value is not a number; later
                // ones are ignored.
                if (name == u"page" && !pageSeen) {
                    pageSeen = true;
                    bool ok = false;
                    const int n = value.toInt(&ok);
                    run.page = ok ? std::optional<int>(n) : std::nullopt;
                }
                if (name == u"find" && !run.find) run.find = value;
            }
        }
    }
    // pageOnly marks a label that says no more than a page: "p. 12" and "12" match, "Chapter 2"
    // does not.
    if (run.page) {
        static const QRegularExpression pageLabel(QStringLiteral("^((p|pp|pg|page)\\.?\\s*)?\\d+$"),
                                                  QRegularExpression::CaseInsensitiveOption |
                                                      QRegularExpression::UseUnicodePropertiesOption);
        QString trimmed = label;
        while (!trimmed.isEmpty() && trimmed.front().isSpace() && trimmed.front() != u'\n') trimmed.remove(0, 1);
        while (!trimmed.isEmpty() && trimmed.back().isSpace() && trimmed.back() != u'\n') trimmed.chop(1);
        run.pageOnly = pageLabel.match(trimmed).hasMatch();
    }
    // Without a lookup, or when it refuses the id, the label stays as plain text, so no chip leads
    // nowhere.
    if (!lookup || !lookup(run.id)) {
        into.append(textRun(label, bold, italic));
        return;
    }
    into.append(run);
}

} // namespace

ItemLookup libraryLookup()
{
    // The library is asked at each call, so an item trashed after the lookup was made is refused
    // too.
    return [](const QString& id) -> std::optional<Node> {
        const Library& library = Library::shared();
        std::optional<Node> node = library.node(id);
        if (!node || Library::isTrashed(id, library.nodes())) return std::nullopt;
        return node;
    };
}

// Brackets and parentheses are counted, so "[a [b]](c(d))" is one link with label "a [b]" and
// target "c(d)". A line break before the end, or anything but "(" right after the label, means no
// link. For "[a](bc)" end is 7. Label and target are views into the slice, so its text must
// outlive them.
std::optional<FoundLink> scanLink(QStringView s)
{
    if (!s.startsWith(u'[')) return std::nullopt;
    qsizetype i = 1;
    int depth = 1;
    qsizetype labelEnd = -1;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c == u'\n') return std::nullopt;
        if (c == u'\\') {
            if (i + 1 >= s.size()) return std::nullopt;
            // The escaped character is stepped over, so "\]" does not close the label; the
            // backslash stays in it.
            i += 2;
            continue;
        }
        if (c == u'[') ++depth;
        if (c == u']' && --depth == 0) {
            labelEnd = i;
            break;
        }
        ++i;
    }
    if (labelEnd < 0 || labelEnd + 1 >= s.size() || s.at(labelEnd + 1) != u'(') return std::nullopt;
    int parens = 0;
    for (qsizetype j = labelEnd + 1; j < s.size(); ++j) {
        const QChar c = s.at(j);
        if (c == u'\n') return std::nullopt;
        if (c == u'(') ++parens;
        if (c == u')' && --parens == 0)
            return FoundLink{s.mid(1, labelEnd - 1), s.mid(labelEnd + 2, j - labelEnd - 2), j + 1};
    }
    return std::nullopt;
}

QString narrowDigitSpaces(const QString& text)
{
    if (!text.contains(QChar(0x2009)) && !text.contains(QChar(0x00A0))) return text;
    // The lookarounds do not consume the digits, so both spaces in "1 234 567" are replaced. Three
    // digits must follow, which leaves "5 kg" alone.
    static const QRegularExpression groups(QStringLiteral("(?<=\\d)[\\x{2009}\\x{00A0}](?=\\d{3})"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QString out = text;
    out.replace(groups, QString(QChar(0x202F)));
    return out;
}

// Each recursive call gets a shorter slice, so the nesting ends. Styles add up: "**a *b* c**"
// gives "a " bold, "b" bold and italic, " c" bold. A marker without its partner falls through to
// the end of the loop and is kept as a character.
void appendRuns(QStringView s, bool bold, bool italic, QList<AnswerRun>& into, const ItemLookup& lookup)
{
    QString buffer;
    const auto flush = [&] {
        if (buffer.isEmpty()) return;
        into.append(textRun(narrowDigitSpaces(buffer), bold, italic));
        buffer.clear();
    };
    qsizetype at = 0;
    while (at < s.size()) {
        if (s.at(at) == u'[') {
            // Links are taken whole before the other markers are tried, so a "*" inside a target
            // cannot start italics.
            if (const auto link = scanLink(s.mid(at))) {
                flush();
                handleLink(*link, bold, italic, into, lookup);
                at += link->end;
                continue;
            }
        }
        if (startsAt(s, at, u"**")) {
            if (const qsizetype close = s.indexOf(u"**", at + 2); close >= 0) {
                flush();
                appendRuns(s.mid(at + 2, close - at - 2), true, italic, into, lookup);
                at = close + 2;
                continue;
            }
        }
        if (s.at(at) == u'`') {
            if (const qsizetype close = s.indexOf(u'`', at + 1); close >= 0) {
                flush();
                // Code skips the recursion and narrowDigitSpaces, so markers and spaces in it stay
                // as written.
                AnswerRun code = textRun(s.mid(at + 1, close - at - 1).toString(), bold, italic);
                code.code = true;
                into.append(code);
                at = close + 1;
                continue;
            }
        }
        if (s.at(at) == u'*') {
            // An empty pair is refused, so the two stars of an unclosed "**" stay visible instead
            // of vanishing as empty italics.
            if (const qsizetype close = s.indexOf(u'*', at + 1); close > at + 1) {
                flush();
                appendRuns(s.mid(at + 1, close - at - 1), bold, true, into, lookup);
                at = close + 1;
                continue;
            }
        }
        if (startsAt(s, at, u"~~")) {
            if (const qsizetype close = s.indexOf(u"~~", at + 2); close >= 0) {
                flush();
                appendRuns(s.mid(at + 2, close - at - 2), bold, italic, into, lookup);
                at = close + 2;
                continue;
            }
        }
        buffer.append(s.at(at));
        ++at;
    }
    flush();
}

QList<AnswerRun> build(const QString& text, bool bold, const ItemLookup& lookup)
{
    QList<AnswerRun> runs;
    appendRuns(text, bold, false, runs, lookup);
    return runs;
}

} // namespace AnswerRuns

bool linkMayOpen(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty()) return false;
    if (scheme != u"https" && scheme != u"http" && scheme != u"mailto" && scheme != u"tel") return false;
    // mailto and tel addresses have no host, so the host is asked for with http and https alone.
    if (scheme.startsWith(QStringLiteral("http")) && url.host().isEmpty()) return false;
    return true;
}

void openLinkURL(const QUrl& url)
{
    if (linkMayOpen(url)) QDesktopServices::openUrl(url);
}

std::optional<QUrl> parsedLink(const std::optional<QString>& target)
{
    if (!target) return std::nullopt;
    // Strict mode refuses a malformed target, where QUrl's default tolerant mode would try to
    // repair it.
    const QUrl url(*target, QUrl::StrictMode);
    if (!url.isValid() || target->isEmpty()) return std::nullopt;
    return url;
}

void openLink(const std::optional<QString>& target)
{
    if (const auto url = parsedLink(target)) openLinkURL(*url);
}

} // namespace corbelia
