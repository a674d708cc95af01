#include "support/TestSupport.h"
#include "support/TimerWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <sys/time.h>

namespace corbelia::test {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > deadline.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

bool waitPastTimers(std::chrono::milliseconds span)
{
    QObject marker;
    bool passed = false;
    QTimer::singleShot(span, Qt::PreciseTimer, &marker, [&passed] { passed = true; });
    return waitUntil([&passed] { return passed; }, span + std::chrono::seconds(30));
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

QString shotPath(const QString& name)
{
    const QString dir = buildDir() + QStringLiteral("/shots");
    QDir().mkpath(dir);
    return dir + u'/' + name + QStringLiteral(".png");
}

QString buildDir()
{
    const QString fromEnvironment = qEnvironmentVariable("CORBELIA_TEST_BIN");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    // The build tree is the nearest folder above the test program that holds CMakeCache.txt.
    QDir dir(QCoreApplication::applicationDirPath());
    do {
        if (dir.exists(QStringLiteral("CMakeCache.txt"))) return dir.absolutePath();
    } while (dir.cdUp());
    return QCoreApplication::applicationDirPath();
}

bool setModified(const QString& path, double seconds)
{
    struct timeval times[2];
    for (auto& t : times) {
        t.tv_sec = time_t(seconds);
        t.tv_usec = suseconds_t((seconds - double(t.tv_sec)) * 1e6);
    }
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

} // namespace corbelia::test

#ifndef CORBELIA_TEST_CORE_APPLICATION
#include <QBuffer>
#include <QImage>

namespace corbelia::test {

QByteArray pngOf(int width, int height, unsigned rgb)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(rgb));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace corbelia::test
#endif
