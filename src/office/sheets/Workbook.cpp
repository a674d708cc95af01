/*
 * Opens a workbook file and hands back its sheet names, their count and a function that reads a
 * sheet by name. Text files are parsed at once into a single sheet, while other files go through
 * ZipArchive and Xlsx and are read sheet by sheet on request. Failures are thrown as
 * Library::SaveError with a message for the user.
 */
#include "office/sheets/Workbook.h"

#include "library/Library.h"
#include "office/sheets/Xlsx.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace corbelia {

const QString& Workbook::tooLargeMessage() {
    // The size is written out by hand, so it has to change together with largestWorkbook.
    static const QString text = QStringLiteral("This workbook is over 20 MB, too large to read here.");
    return text;
}

const QString& Workbook::damagedMessage() {
    static const QString text =
        QStringLiteral("It may be damaged, or saved in a way this preview can\u2019t read. Open it in its app to see it.");
    return text;
}

Workbook::Opened Workbook::open(const QString& path, qint64 textRows) {
    const QString extension = QFileInfo(path).suffix().toLower();
    const QFileInfo info(path);
    const qint64 size = info.exists() ? info.size() : 0;

    if (extension == u"csv" || extension == u"tsv") {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Library::SaveError(file.errorString());
        const QByteArray bytes = file.read(textBytesRead);
        if (file.error() != QFile::NoError)
            throw Library::SaveError(file.errorString());
        // Fewer bytes than the file holds means the text stops early, and csv is told so.
        const bool cut = bytes.size() < size;
        const std::optional<QChar> delimiter = extension == u"tsv" ? std::optional<QChar>(u'\t') : std::nullopt;
        auto sheet = std::make_shared<const SheetData>(csv(QString::fromUtf8(bytes), cut, delimiter, textRows));
        // There is one sheet, so the name is ignored and each call returns a copy of the shared
        // data.
        return Opened{{QStringLiteral("Sheet1")}, 1, [sheet](const QString&) { return std::optional<SheetData>(*sheet); }};
    }

    // Refuses a file of known size before any of it is loaded.
    if (size > largestWorkbook)
        throw Library::SaveError(tooLargeMessage());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Library::SaveError(damagedMessage());
    // Read one byte past the limit, so that a file whose size could not be
    // told beforehand (a pipe, a file still growing) is refused as well.
    const QByteArray bytes = file.read(largestWorkbook + 1);
    if (file.error() != QFile::NoError)
        throw Library::SaveError(damagedMessage());
    if (bytes.size() > largestWorkbook)
        throw Library::SaveError(tooLargeMessage());
    auto zip = ZipArchive::open(bytes);
    if (!zip)
        throw Library::SaveError(damagedMessage());
    auto xlsx = Xlsx::open(std::move(*zip));
    if (!xlsx)
        throw Library::SaveError(damagedMessage());
    // Shared ownership keeps the reader alive inside the read function after open has returned.
    auto reader = std::make_shared<const Xlsx>(std::move(*xlsx));
    Opened opened;
    // Counts all the sheets, while the names stop at namesListed, so the count can exceed the
    // list.
    opened.sheetCount = qint64(reader->sheets().size());
    for (const auto& sheet : reader->sheets()) {
        if (opened.names.size() >= namesListed)
            break;
        opened.names << sheet.name;
    }
    opened.read = [reader, textRows](const QString& name) { return reader->sheet(name, textRows); };
    return opened;
}

} // namespace corbelia
