#include "platform/Characters.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace corbelia {

namespace {

// Below the combining marks, and without a carriage return that a line feed
// would join, every code unit begins a character of its own: in such a run
// each unit but the last is a whole character, whatever follows it.
bool unitsAreCharacters(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x0300 && c != u'\r'; });
}

} // namespace

QString firstCharacters(const QString& text, qsizetype count)
{
    if (text.size() <= count) return text; // never more clusters than code units
    if (count >= 0 && unitsAreCharacters(QStringView(text).first(count + 1))) return text.left(count);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype n = 0; n < count; ++n) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) return text;
        end = next;
    }
    return text.left(end);
}

qsizetype characterCount(const QString& text)
{
    if (unitsAreCharacters(text)) return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0) ++count;
    return count;
}

} // namespace corbelia
