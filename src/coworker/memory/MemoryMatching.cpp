/*
 * Finds the entries that share words with a text. wordTokens splits, keywords lower-cases and
 * drops short and stop words, and matching runs both the query and each entry's fields through
 * keywords, so the two sides compare alike. The score is worked out afresh on each call; nothing
 * is cached but the stop words.
 */
#include "coworker/memory/MemoryMatching.h"

#include <algorithm>

namespace corbelia {

namespace {

bool isWordCharacter(char32_t c)
{
    // Apostrophes and hyphens are neither, so they split words: "don't" gives "don" and "t".
    return QChar::isLetter(c) || QChar::isNumber(c);
}

bool matches(const QString& word, const QSet<QString>& stored)
{
    if (stored.contains(word)) return true;
    for (const QString& t : stored) {
        if (t.startsWith(word)) return true;
        // The stored words come from keywords and have at least three characters, so a one-letter
        // word can't match here by being a prefix.
        if (word.size() >= 5 && word.startsWith(t)) return true;
    }
    return false;
}

int matchCount(const QSet<QString>& query, const QSet<QString>& stored)
{
    int count = 0;
    // A query word counts once however many stored words it matches: "plan" against "plan" and
    // "planning" adds 1.
    for (const QString& word : query)
        if (matches(word, stored)) ++count;
    return count;
}

} // namespace

QStringList wordTokens(const QString& text)
{
    QStringList words;
    QString word;
    // Whole code points are tested, since a letter outside the basic plane is two surrogates in a
    // QString and neither half is a letter.
    const QList<uint> points = text.toUcs4();
    for (const uint point : points) {
        if (isWordCharacter(point)) {
            word.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&point), 1));
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    // A word that runs to the end of the text has no separator after it to close it.
    if (!word.isEmpty()) words.append(word);
    return words;
}

const QSet<QString>& memoryStopWords()
{
    static const QSet<QString> words = {
        QStringLiteral("the"),    QStringLiteral("and"),   QStringLiteral("for"),  QStringLiteral("with"),
        QStringLiteral("this"),   QStringLiteral("that"),  QStringLiteral("what"), QStringLiteral("about"),
        QStringLiteral("from"),   QStringLiteral("into"),  QStringLiteral("have"), QStringLiteral("has"),
        QStringLiteral("are"),    QStringLiteral("was"),   QStringLiteral("you"),  QStringLiteral("your"),
        QStringLiteral("can"),    QStringLiteral("how"),   QStringLiteral("why"),  QStringLiteral("when"),
        QStringLiteral("where"),  QStringLiteral("which"), QStringLiteral("who"),  QStringLiteral("make"),
        QStringLiteral("made"),   QStringLiteral("some"),  QStringLiteral("any"),  QStringLiteral("all"),
        QStringLiteral("out"),    QStringLiteral("get"),   QStringLiteral("give"), QStringLiteral("find"),
        QStringLiteral("show"),   QStringLiteral("me"),    QStringLiteral("my"),   QStringLiteral("it"),
        QStringLiteral("its"),    QStringLiteral("of"),    QStringLiteral("on"),   QStringLiteral("in"),
        QStringLiteral("to"),     QStringLiteral("a"),     QStringLiteral("an"),   QStringLiteral("is"),
        QStringLiteral("be"),     QStringLiteral("do"),    QStringLiteral("does"), QStringLiteral("did"),
        QStringLiteral("please"), QStringLiteral("help"),  QStringLiteral("want"), QStringLiteral("need"),
        QStringLiteral("like"),   QStringLiteral("just"),
    };
    return words;
}

QSet<QString> keywords(const QString& text)
{
    QSet<QString> found;
    // Lower-cased first because the stop words are lower case; the set then drops repeats, so
    // saying a word twice adds no weight.
    for (const QString& word : wordTokens(text.toLower()))
        if (word.toUcs4().size() >= 3 && !memoryStopWords().contains(word)) found.insert(word);
    return found;
}

namespace MemoryMatching {

MemoryEntries matching(const QString& text, const MemoryEntries& entries, int limit)
{
    const QSet<QString> query = keywords(text);
    // A query of only short or stop words, such as "what is it", finds nothing rather than
    // everything.
    if (query.isEmpty() || entries.isEmpty()) return {};
    struct Scored {
        const MemoryEntry* entry;
        int score;
    };
    std::vector<Scored> scored;
    for (const MemoryEntry& entry : entries) {
        // For "trip budget", a title "Trip" gives 4, a summary "Budget for the trip" 2 × 2 and a
        // body "budget" 1, so 9 in all.
        const int score = 4 * matchCount(query, keywords(entry.title)) +
                          2 * matchCount(query, keywords(entry.summary)) + matchCount(query, keywords(entry.body));
        if (score >= 1) scored.push_back({&entry, score});
    }
    // The stable sort is what keeps the given order when both score and time are equal.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.entry->updatedAt.seconds > b.entry->updatedAt.seconds;
    });
    MemoryEntries best;
    for (const Scored& s : scored) {
        if (best.size() >= limit) break;
        best.append(*s.entry);
    }
    return best;
}

} // namespace MemoryMatching

} // namespace corbelia
