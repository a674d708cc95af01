#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>
#include <functional>
#include <optional>

namespace corbelia {

// A text file's head as a card shows it: its first lines, and the colour
// runs the highlighter gave them (none while no language applies).
struct TextHead {
    QString text;
    QList<QTextLayout::FormatRange> colors;
    bool operator==(const TextHead& other) const { return text == other.text && colors.size() == other.colors.size(); }
};

// The first lines of text files, trimmed for cards (18 lines of at most 120
// characters from the first 4096 bytes, tabs as two spaces, no carriage
// returns), kept in two memory caches under path and modification time.
// The reader is synchronous and safe on any thread; the coloured cache is
// filled on the main thread.
class TextHeads {
public:
    TextHeads() = delete;

    static constexpr int bytesRead = 4096;
    static constexpr int linesKept = 18;
    static constexpr int charactersKept = 120;

    // Path "|" modification time.
    static QString key(const QString& path, double modified);
    // The plain head; keyed by the path alone when `byPathAlone`. A file that
    // is still in the cloud or cannot be opened gives empty text, cached nowhere.
    static QString head(const QString& path, double modified, bool byPathAlone);
    // The same, telling whether the file could be read at all.
    static std::optional<QString> readHead(const QString& path, double modified, bool byPathAlone);
    // The plain head trimmed from raw bytes.
    static QString trimmed(const QByteArray& bytes);

    // The coloured head kept for the path and time, if any. Main thread.
    static std::optional<TextHead> cachedHead(const QString& path, double modified);
    // Reads and colours the head off the main thread and keeps it, then calls
    // `done` on the main thread. A head that could not be read is handed to
    // `done` as empty text but not kept, so the next load tries again.
    static void load(const QString& path, double modified, const QString& name, const QString& mime,
                     std::function<void(const TextHead&)> done);
    // The colouring of code and markup lives above the cards: the
    // application registers it once at start-up. It is given the head, the
    // file's name and MIME type, and answers the colour runs (none for
    // plain text). Called off the main thread.
    using Colourer = std::function<QList<QTextLayout::FormatRange>(const QString& text, const QString& name,
                                                                   const QString& mime)>;
    static void setColourer(Colourer colourer);
    // The highlighter colours matches within this many UTF-16 units.
    static constexpr int colouringLimit = 60000;

    // Drops whatever is kept for the path (any time).
    static void forget(const QString& path);
    // Waits for the loads under way (tests, benchmarks).
    static void waitForLoads();
};

} // namespace corbelia
