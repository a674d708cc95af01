#include "coworker/engine/ScreenGrab.h"

#include "coworker/runner/CoworkerRunner.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QWidget>

namespace corbelia {

ScreenGrab& ScreenGrab::shared()
{
    static ScreenGrab grab;
    return grab;
}

SerialQueue& ScreenGrab::queue()
{
    // Left to the process, so that a late caller stays safe. Its worker ends
    // when the application object goes: a picture still being written at
    // quit would otherwise reach the image plugins while the process tears
    // them down. A picture not yet started is not worth the wait, since the
    // request it was for ends with the application.
    static SerialQueue* queue = [] {
        auto* made = new SerialQueue(QStringLiteral("app.corbelia.coworker.screen"));
        qAddPostRoutine([] { ScreenGrab::queue().stop(); });
        return made;
    }();
    return *queue;
}

void ScreenGrab::grab(QWidget* window)
{
    CORBELIA_ASSERT_MAIN();
    ++m_token;
    m_image.reset();
    if (!window || !window->isVisible() || window->isMinimized()) return;
    QElapsedTimer clock;
    clock.start();
    // The window's own drawing, one pixel per point: what the person saw.
    const QImage picture = window->grab().toImage();
    if (picture.width() < 1) return;
    m_image = picture;
    m_took = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    m_how = QStringLiteral("window server");
}

QString ScreenGrab::fileURL(const QString& name)
{
    return CoworkerRunner::coworkerFolder() + QStringLiteral("/screen-") + name + QStringLiteral(".jpg");
}

bool ScreenGrab::writeJPEG(const QImage& image, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(85);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888))) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QString> ScreenGrab::writeFile(const QString& name)
{
    CORBELIA_ASSERT_MAIN();
    if (!m_image) return std::nullopt;
    const QString path = fileURL(name);
    queue().async([image = *m_image, path] { (void)writeJPEG(image, path); });
    return path;
}

void ScreenGrab::removeFile(const QString& name)
{
    const QString path = fileURL(name);
    queue().sync([path] { QFile::remove(path); });
}

void ScreenGrab::removeOldFiles()
{
    const QString folder = CoworkerRunner::coworkerFolder();
    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    queue().async([folder, now] { sweep(folder, now); });
}

void ScreenGrab::sweep(const QString& folder, double now)
{
    const double limit = now - 600;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (!entry.fileName().startsWith(QStringLiteral("screen-")) || entry.suffix() != u"jpg") continue;
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid()) continue;
        if (static_cast<double>(modified.toMSecsSinceEpoch()) / 1000.0 < limit) QFile::remove(entry.filePath());
    }
}

QString ScreenGrab::describe(const QImage& image) const
{
    return QStringLiteral("%1x%2 in %3 ms by %4")
        .arg(image.width())
        .arg(image.height())
        .arg(QString::asprintf("%.1f", m_took * 1000))
        .arg(m_how);
}

} // namespace corbelia
