#ifdef CORBELIA_TEST_CORE_APPLICATION
#include <QCoreApplication>
#else
#include <QApplication>
#endif
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "support/DesktopScreen.h"
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A session bus of this test process's own, so that tests running side by
// side never hear each other's signals and a test that needs a bus has one.
// The bus is told to end when this process does, however it ends. Its
// process id, or -1 when none could be started (tests that need it skip).
pid_t startSessionBus()
{
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return -1;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        dup2(out[1], STDOUT_FILENO);
        // Its notes (a file limit it may not raise) are no test's output.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string address;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') address += c;
    close(out[0]);
    if (address.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return pid;
}

} // namespace

int main(int argc, char** argv)
{
    // Keep every test away from the user's home and defaults.
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/corbelia-test-home-XXXXXX"));
    const QByteArray h = home.path().toUtf8();
    setenv("HOME", h.constData(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (h + "/.local/share").constData(), 1);
    setenv("XDG_CACHE_HOME", (h + "/.cache").constData(), 1);
    corbelia::test::useDesktopScreen(h);
    // Nothing a test does, nor any program it starts, is sent to the
    // analytics service; the tests of the client point instances of their
    // own at a local server.
    setenv("CORBELIA_NO_ANALYTICS", "1", 1);
    // The caches a test looks at are emptied only by the events it posts
    // itself, never by the kernel's word that this busy computer runs short.
    setenv("CORBELIA_OWN_MEMORY_PRESSURE", "1", 1);
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    const pid_t bus = listing ? -1 : startSessionBus();
    int status = 0;
    {
#ifdef CORBELIA_TEST_CORE_APPLICATION
        QCoreApplication app(argc, argv);
#else
        // As the program does: the web engine its module loads later shares
        // the window's graphics contexts.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QApplication app(argc, argv);
#endif
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    if (bus > 0) {
        kill(bus, SIGTERM);
        waitpid(bus, nullptr, 0);
    }
    return status;
}
