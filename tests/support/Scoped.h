#pragma once

// Guards for the process-wide state a test changes beside the variables that
// test::Restore keeps: switches reached only through a setter, environment
// variables. Each puts back what it changed when its scope ends, however the
// test leaves it: an assertion that fails returns early, and the next test in
// the process must not meet a stand-in that points into a finished test's
// locals.

#include <QByteArray>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <utility>

namespace corbelia::test {

// Runs `undo` when the scope ends: for state a test reaches only through a
// setter, such as a pinned switch it hands back.
class AtExit {
public:
    explicit AtExit(std::function<void()> undo)
        : m_undo(std::move(undo))
    {
    }
    ~AtExit()
    {
        if (m_undo) m_undo();
    }
    AtExit(const AtExit&) = delete;
    AtExit& operator=(const AtExit&) = delete;

private:
    std::function<void()> m_undo;
};

// Sets an environment variable for the scope (none unsets it) and puts back
// the value it had, or its absence.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<QByteArray>& value)
        : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name)) m_saved = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_saved)
            qputenv(m_name, *m_saved);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_saved;
};

} // namespace corbelia::test
