#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <cstdlib>
#include <cstring>

namespace corbelia::test {

// The offscreen platform's own screen (800 x 600) is smaller than the
// window's first-run size, which the window would shrink to fit: the test
// and benchmark programs draw on a desktop-sized screen, the size the smoke
// runs' X server has, and so do the copies of the application they start,
// which find their places in the window at that size. The screen's file is
// written into `folder`; a program that asks for a screen of its own keeps
// it.
inline void useDesktopScreen(const QByteArray& folder)
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::strcmp(platform, "offscreen") != 0) return;
    const QByteArray config = folder + "/offscreen-screen.json";
    QFile file(QString::fromUtf8(config));
    const QByteArray screens = R"({"screens": [{"name": "TestScreen", "x": 0, "y": 0, "width": 1600, "height": 1000}]})";
    const bool written = file.open(QIODevice::WriteOnly) && file.write(screens) == screens.size();
    file.close();
    setenv("QT_QPA_PLATFORM", written ? ("offscreen:configfile=" + config).constData() : "offscreen", 1);
}

} // namespace corbelia::test
