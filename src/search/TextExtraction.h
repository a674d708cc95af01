#pragma once

#include "search/Indexer.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace corbelia {

// Turns one library file into its searchable text and a source word ("pdf",
// "ocr", "scan", "text", "none"), choosing the reader from the extension and
// the MIME type. Stateless and synchronous: the indexer's queue and the tool
// server call it on their own threads. Never throws.
class TextExtraction {
public:
    TextExtraction() = delete;

    struct Result {
        QString source;
        std::optional<QString> text;
        bool operator==(const Result&) const = default;
    };

    // The reader a file goes to. All but the plain text reader (a bounded
    // read and decode) parse an outside format.
    enum class Reader { none, pdf, word, rich, sheet, slides, plain, picture, video };
    static Reader readerOf(const Indexer::Job& job);

    static Result extractText(const Indexer::Job& job, bool wasScan);
    // Drops NULs, spaces before line ends and runs of empty lines; trims;
    // keeps the first 200,000 characters.
    static QString cleanText(const QString& text);

    static Result wordText(const QString& path);
    static Result richText(const QString& path);
    static Result sheetText(const QString& path);
    static Result slideText(const QString& path);
    static std::optional<QString> plainFileText(const QString& path);
    static QString csvLine(QStringList cells);
    // Pipes, sockets and devices (a link is followed to what it names):
    // opening a pipe waits for a writer that may never come, and a device
    // never ends, so none is read.
    static bool isSpecialFile(const QString& path);

    static const QSet<QString>& richTextExtensions();
    static const QSet<QString>& movieExtensions();

    static constexpr qsizetype cleanedCharacters = 200'000;
    static constexpr qsizetype wordCharacters = 400'000;
    static constexpr qint64 textFileBytes = 800'000;
    static constexpr int sheetRows = 401;
    static constexpr qsizetype slideBudget = 200'000;
    static constexpr qint64 mappedPresentation = 67'108'864;

private:
    static Result textOrNone(const QString& text);
    static std::optional<QString> rtfText(const QString& path);
    static std::optional<QString> odtText(const QString& path);
    static std::optional<QString> docText(const QString& path);
};

} // namespace corbelia
