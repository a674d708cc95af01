/*
 * Runs the test driver's file verbs and holds the helpers that push test content through the
 * application's own save and import calls. Saves and imports report through callbacks, so the
 * outcome appears as a log line and not as a return value. runFileVerb() passes the edit verbs on
 * through onMain(), while the picture and library helpers are separate entry points. The temporary
 * picture lives on disk until the import's callback deletes it.
 */
#include "automation/TestDriver.h"

#include "platform/Log.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "platform/MainThread.h"
#include "viewers/FileEdit.h"
#include "viewers/Viewer.h"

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
        // The closure takes a copy of the node, so it does not depend on the viewer still showing
        // the same one when it runs.
        if (const std::optional<Node>& node = Viewer::shared().node()) {
            onMain([node = *node] { editSave(node); });
        }
        wait(0.1);
    } else if (verb == u"editcopy" && line.count() >= 3) {
        // The path is the rest of the line, so that one with spaces in it arrives whole.
        onMain([id = line.word(1), file = fileURLs({line.rest(2)}).constFirst()] { editCopy(id, file); });
    } else if (verb == u"toast-undo" && line.count() >= 2) {
        // Undoing this toast restores nothing; its action just logs that it was triggered.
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
    // Gives one absolute path for each input, in order, which is what lets `editcopy` take the
    // first element. Relative paths are resolved against the working directory, and the files need
    // not exist.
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
    // The first four digits of a random UUID tell the files apart, as in "Pasted 3F9A.png".
    const QString file = QDir::tempPath() + QStringLiteral("/Pasted ") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).left(4).toUpper() + QStringLiteral(".png");
    QImage picture(64, 64, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it is cleared before anything is drawn over it.
    picture.fill(Qt::transparent);
    {
        // The block ends the painter before the picture is encoded below.
        QPainter painter(&picture);
        drawTestPicture(painter, picture.rect());
    }
    // Encoded in memory first, so a failed encoding returns before a file is created.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) return;
    QFile out(file);
    if (out.open(QIODevice::WriteOnly)) out.write(png);
    // Closing flushes the buffered bytes, so the import below does not find a shorter file.
    out.close();
    // The path is captured by value because the callback may run after this function has returned.
    // Deleting the file is left to that callback, so it stays in place until the import reports
    // its ids.
    Library::shared().addFiles({file}, folder, true, [file](const QStringList& ids) { tmpImageAdded(ids, file); });
}

void TestDriver::tmpImageAdded(const QStringList& ids, const QString& file)
{
    QFile::remove(file);
    log(QStringLiteral("TestDriver lib tmpimage: ") + listText(ids));
}

QString TestDriver::failureText(const FileEdits::SaveFailure& failure)
{
    return FileEdit::failureSentence(failure);
}

void TestDriver::editSave(const Node& node)
{
    FileEdit::shared().saveEdits(node, false, [](bool saved) {
        log(QStringLiteral("TestDriver edit-save: ") + (saved ? QStringLiteral("true") : QStringLiteral("false")));
    });
}

void TestDriver::libWrite(Library& library, const QString& id, const QByteArray& data)
{
    // The callback receives a failure or nothing; nothing is logged as "ok".
    library.saveFile(id, data, std::nullopt, [](const std::optional<FileEdits::SaveFailure>& failure) {
        log(QStringLiteral("TestDriver lib write: ") + (failure ? failureText(*failure) : QStringLiteral("ok")));
    });
}

void TestDriver::editCopy(const QString& id, const QString& file)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        log(QStringLiteral("TestDriver editcopy: ") + source.errorString());
        return;
    }
    const QByteArray data = source.readAll();
    // readAll() returns what it got even when reading fails part way. Without this check, a
    // truncated copy would be saved over the item's content.
    if (source.error() != QFileDevice::NoError) {
        log(QStringLiteral("TestDriver editcopy: ") + source.errorString());
        return;
    }
    source.close();
    Library::shared().saveFile(id, data, std::nullopt, [](const std::optional<FileEdits::SaveFailure>& failure) {
        log(QStringLiteral("TestDriver editcopy: ") + (failure ? failureText(*failure) : QStringLiteral("ok")));
    });
}

void TestDriver::toastUndone()
{
    log(QStringLiteral("TestDriver: toast undo"));
}

} // namespace corbelia
