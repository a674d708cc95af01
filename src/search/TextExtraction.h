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

    // A workbook as the spreadsheet reader sees it: its sheet names in order
    // and a reader of one sheet's rows of cell texts (none: not readable).
    struct Workbook {
        QStringList names;
        std::function<std::optional<std::vector<QStringList>>(const QString& name)> read;
    };
    // Opens a workbook, none when it cannot be read. The spreadsheet
    // readers live above this layer; the application registers them.
    using WorkbookOpener = std::function<std::optional<Workbook>(const QString& path)>;
    static void setWorkbookOpener(WorkbookOpener opener);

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
