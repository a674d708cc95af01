#pragma once

#include "platform/ZipArchive.h"
#include "platform/ZipWriter.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace corbelia::test {

// A small Word package made in the test: the body goes inside the usual
// document envelope, and further parts are added as given.
inline QByteArray wordPackage(const QString& body, const QList<std::pair<QString, QString>>& parts = {},
                              const QString& mainPath = QStringLiteral("word/document.xml"))
{
    const QString document =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
                       "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                       "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
                       "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                       "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
                       "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                       "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
                       "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
                       "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\"><w:body>") +
        body + QStringLiteral("</w:body></w:document>");
    ZipWriter zip;
    zip.add(mainPath, document.toUtf8());
    for (const auto& [path, text] : parts) zip.add(path, text.toUtf8());
    return zip.finish();
}

inline QString relationshipsXML(const QString& rows)
{
    return QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">") + rows +
           QStringLiteral("</Relationships>");
}

inline QString wordXML(const QString& root, const QString& content)
{
    return QStringLiteral("<w:") + root +
           QStringLiteral(" xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                          "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
                          "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                          "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">") +
           content + QStringLiteral("</w:") + root + u'>';
}

// The package with the second half of one entry's compressed bytes
// overwritten: its start still inflates, its end can no longer be read.
inline QByteArray damagedTail(QByteArray package, const QString& path)
{
    const auto zip = ZipArchive::open(package);
    if (!zip || !zip->entries().contains(path)) return {};
    const ZipArchive::Entry entry = zip->entries().value(path);
    const auto at = [&](qint64 i) { return qint64(quint8(package[i])) | qint64(quint8(package[i + 1])) << 8; };
    const qint64 start = entry.headerOffset + 30 + at(entry.headerOffset + 26) + at(entry.headerOffset + 28);
    for (qint64 i = start + entry.compressedSize / 2; i < start + entry.compressedSize; ++i) package[i] = char(0xFF);
    return package;
}

} // namespace corbelia::test
