/*
 * Puts scripted content on the system clipboard for the "pb-" lines, so that a later paste finds
 * it there. Each line fills one QMimeData by its verb and hands it over in place of what was
 * there; an unknown verb leaves the clipboard alone. Saving and restoring the earlier content is
 * left to runFrameVerb.
 */
#include "automation/TestDriver.h"

#include "platform/Log.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

namespace corbelia {

namespace {

// The line after its verb and one space, its leading spaces dropped first.
QString textAfter(const QString& raw, qsizetype verbLength)
{
    // Works on the raw line because the split words lose runs of spaces, which pasted text has to
    // keep.
    qsizetype start = 0;
    while (start < raw.size() && raw[start] == u' ') ++start;
    return raw.mid(start + verbLength + 1);
}

QList<QUrl> fileUrls(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    return urls;
}

} // namespace

bool TestDriver::runPasteboardVerb(const Line& line)
{
    const QString& verb = line.words[0];
    if (!verb.startsWith(QStringLiteral("pb-")) || line.count() < 2 || verb == u"pb-save" || verb == u"pb-restore")
        return false;
    // The clipboard takes ownership in setMimeData; a path that returns before that must delete
    // it.
    auto* data = new QMimeData;
    if (verb == u"pb-text") {
        data->setText(textAfter(line.raw, 7).replace(QStringLiteral("\\n"), QStringLiteral("\n")));
    } else if (verb == u"pb-html") {
        const QString html = textAfter(line.raw, 7);
        data->setHtml(html);
        data->setText(QString(html).remove(QRegularExpression(QStringLiteral("<[^>]+>"))));
    } else if (verb == u"pb-url") {
        data->setUrls({QUrl(line.word(1))});
        data->setText(line.word(1));
    } else if (verb == u"pb-image") {
        const QString path = line.rest(1);
        QFile file(path);
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        if (bytes.isEmpty()) {
            delete data;
            QGuiApplication::clipboard()->clear();
            log(QStringLiteral("TestDriver: no picture at ") + path);
            return true;
        }
        QByteArray png;
        QBuffer buffer(&png);
        const QImage image = QImage::fromData(bytes);
        // Bytes that cannot be decoded or written again as PNG go up as they were read.
        if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) png = bytes;
        data->setData(QStringLiteral("image/png"), png);
    } else if (verb == u"pb-files") {
        data->setUrls(fileUrls(line.words.mid(1)));
    } else if (verb == u"pb-filelist") {
        // Split at bars, so that paths may hold spaces: "/a b|/c" is two files, "/a b" and "/c".
        data->setUrls(fileUrls(line.rest(1).split(u'|')));
    } else {
        delete data;
        return false;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setMimeData(data);
    return true;
}

} // namespace corbelia
