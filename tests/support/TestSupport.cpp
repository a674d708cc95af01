#include "support/TestSupport.h"
#include "support/SourcePlaces.h"
#include "support/TimerWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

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

bool setModified(const QString& path, double seconds)
{
    struct timeval times[2];
    for (auto& t : times) {
        t.tv_sec = time_t(seconds);
        t.tv_usec = suseconds_t((seconds - double(t.tv_sec)) * 1e6);
    }
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

namespace {

// The first folder on the way to `path` that others may not pass through, or
// the file itself when others may not run it; empty when nothing bars them.
QString barredFromOthers(const QString& path)
{
    QStringList parts = QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts);
    QString at;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        at += u'/' + parts[i];
        struct stat info {};
        if (::stat(QFile::encodeName(at).constData(), &info) != 0 || !(info.st_mode & S_IXOTH)) return at;
    }
    return QString();
}

// Runs the current test again in a process of its own, `modify` run in the
// child before the program starts, and fails the test with that run's
// output unless it passed there (not skipped: the run's own summary says).
void passedInAProcessOfItsOwn(const char* how, const std::function<void()>& modify)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromUtf8(info->test_suite_name()) + u'.' + QString::fromUtf8(info->name());
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    if (modify) child.setChildProcessModifier(modify);
    // The screen file this program's main wrote lies in a home only its own
    // user may enter; the child's main writes one of its own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.value(QStringLiteral("QT_QPA_PLATFORM")).startsWith(QStringLiteral("offscreen:")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name});
    const bool ended = child.waitForFinished(100'000);
    const QString said = QString::fromUtf8(child.readAll());
    EXPECT_TRUE(ended) << how << ": the run did not end";
    EXPECT_FALSE(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 126)
        << "could not become an unprivileged user";
    EXPECT_TRUE(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                said.contains(QStringLiteral("[  PASSED  ] 1 test")) && !said.contains(QStringLiteral("SKIPPED")))
        << how << ":\n"
        << said.toStdString();
}

} // namespace

ChildRun runAgainInAChild(const char* variable, const QString& value)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(variable), value);
    // The child's main writes a screen file of its own.
    if (environment.value(QStringLiteral("QT_QPA_PLATFORM")).startsWith(QStringLiteral("offscreen:")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
    ChildRun run;
    run.ended = child.waitForFinished(100'000);
    run.said = QString::fromUtf8(child.readAll());
    run.passed = run.ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                 run.said.contains(QStringLiteral("[  PASSED  ] 1 test"));
    return run;
}

bool ranAsUnprivileged()
{
    if (::geteuid() != 0) return false;
    // A tree in a folder only its owner may enter (a checkout in a private
    // temporary folder) cannot be run by another user at all.
    if (const QString barred = barredFromOthers(QCoreApplication::applicationFilePath()); !barred.isEmpty()) {
        [&] { GTEST_SKIP() << "an unprivileged user cannot reach this test program: " << barred.toStdString(); }();
        return true;
    }
    passedInAProcessOfItsOwn("as an unprivileged user", [] {
        // "nobody"'s ids on Debian; the child's own main makes its home and
        // temporary folders, which it can write.
        constexpr uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(126);
    });
    return true;
}

bool ranAlone(bool needed)
{
    if (!needed) return false;
    passedInAProcessOfItsOwn("in a process of its own", {});
    return true;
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
