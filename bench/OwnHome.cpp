// Every benchmark program runs in a home of its own, made before its main
// and removed after it: the application's settings (the one-time checks'
// marks the libraries keep, keyed by each run's own folder), its data and
// its caches never reach the person's home, and no run sees what an
// earlier one left there. The application copies a benchmark starts draw
// on the same desktop-sized screen as the tests' copies, whose places in the
// window the benchmarks probe. Linked into every bench_* program.
#include "../tests/support/DesktopScreen.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

struct OwnHome {
    OwnHome()
    {
        if (!home.isValid()) return;
        const QByteArray path = QFile::encodeName(home.path());
        setenv("HOME", path.constData(), 1);
        setenv("XDG_CONFIG_HOME", (path + "/.config").constData(), 1);
        setenv("XDG_DATA_HOME", (path + "/.local/share").constData(), 1);
        setenv("XDG_CACHE_HOME", (path + "/.cache").constData(), 1);
        corbelia::test::useDesktopScreen(path);
    }
    QTemporaryDir home{QDir::tempPath() + QStringLiteral("/corbelia-bench-home-XXXXXX")};
};

// Made before any function-local static of the program (the settings
// object among them), so it is removed after they are written out.
const OwnHome ownHome;

} // namespace
