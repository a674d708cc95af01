#include "automation/TestDriver.h"

#include "interface/Log.h"
#include "interface/Toasts.h"
#include "library/Library.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QUuid>

namespace corbelia {

bool TestDriver::runFileVerb(const Line& line)
{
    const QString& verb = line.words[0];
    if (verb == u"edit-save") {
        // Saving needs the edit session's save of the text-file editors, which
        // do not exist yet; until they do, no line saves anything.
        wait(0.1);
    } else if (verb == u"toast-undo" && line.count() >= 2) {
        Toasts::shared().show(line.rest(1), std::nullopt, QStringLiteral("trash"),
                              Toasts::Action{QStringLiteral("Undo"), &TestDriver::toastUndone});
        wait(0.1);
    } else {
        return false;
    }
    return true;
}

QStringList TestDriver::fileURLs(const QStringList& paths)
{
    QStringList urls;
    for (const QString& path : paths) urls << QFileInfo(path).absoluteFilePath();
    return urls;
}

bool TestDriver::drawTestPicture(QPainter& painter, const QRect& rect)
{
    // The system teal; the fill keeps the painter's own composition mode
    // (source-over unless someone changed it).
    painter.fillRect(rect, QColor(48, 176, 199));
    return true;
}

void TestDriver::tmpImage(const std::optional<QString>& folder)
{
    const QString file = QDir::tempPath() + QStringLiteral("/Pasted ") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).left(4).toUpper() + QStringLiteral(".png");
    QImage picture(64, 64, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        drawTestPicture(painter, picture.rect());
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) return;
    QFile out(file);
    if (out.open(QIODevice::WriteOnly)) out.write(png);
    out.close();
    Library::shared().addFiles({file}, folder, true, [file](const QStringList& ids) { tmpImageAdded(ids, file); });
}

void TestDriver::tmpImageAdded(const QStringList& ids, const QString& file)
{
    QFile::remove(file);
    log(QStringLiteral("TestDriver lib tmpimage: ") + listText(ids));
}

void TestDriver::toastUndone()
{
    log(QStringLiteral("TestDriver: toast undo"));
}

} // namespace corbelia
