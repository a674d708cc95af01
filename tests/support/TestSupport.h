#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <utility>

namespace corbelia::test {

// Runs the event loop until `condition` holds or the deadline passes;
// returns whether it held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(5));

// Whole file contents, or an empty array.
QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes);
// Sets a file's modification time, as another program writing it would.
bool setModified(const QString& path, double seconds);

// A picture of one colour, encoded as PNG (not in the tests without a GUI).
QByteArray pngOf(int width, int height, unsigned rgb = 0xFFFFFF);

// The build tree's path (for helper programs the tests start).
QString buildDir();
// Where a view test writes the picture `name` of what it drew: a PNG
// under build/shots, whose folder it makes.
QString shotPath(const QString& name);

// Permissions do not bind root, and the tests run as root in CI: a test of
// what a permission refuses calls this first. Run as root, it runs the
// current test again in a process of its own as the unprivileged "nobody"
// and fails the test with that run's output unless it passed there; the
// caller then returns. Otherwise (not root) it does nothing and the test
// goes on. True when the caller should return.
bool ranAsUnprivileged();
// Runs the current test again in a process of its own, with `variable` set
// to `value` in its environment, for a test of what happens as the
// application object goes (the child's end is the quit). What the run said,
// merged; `ended` when it ended in time, `passed` when it also exited with
// status 0 and its summary says its test passed.
struct ChildRun {
    QString said;
    bool ended = false;
    bool passed = false;
};
ChildRun runAgainInAChild(const char* variable, const QString& value);
// A test of what a process finds the first time (a list read once, a store
// still empty) calls this first with whether an earlier test of the same
// process has used that up. If so, it runs the current test again in a
// process of its own and fails it with that run's output unless it passed
// there, and the caller returns. True when the caller should return.
bool ranAlone(bool needed);

// Puts a global hook (or any variable) back as it was when the scope ends,
// however the test leaves it: an assertion that fails returns early.
template <typename T>
class Restore {
public:
    explicit Restore(T& value)
        : m_value(value)
        , m_saved(value)
    {
    }
    ~Restore() { m_value = std::move(m_saved); }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& m_value;
    T m_saved;
};

} // namespace corbelia::test

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const std::optional<QString>& text, std::ostream* out)
{
    if (text)
        PrintTo(*text, out);
    else
        *out << "(none)";
}
