#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace corbelia {

// Where the Claude Code tool (`claude`) is: a fixed list of install places
// and the folders of the common Node.js version managers, then the user's
// login shell, whose answer (and PATH) is remembered for the process.
// Any thread; on the main thread it never starts a process.
class CoworkerRunner {
public:
    static std::optional<QString> findAgentBinary();
    // Asks the login shell unless a run failed less than 60 seconds ago.
    // Never on the main thread.
    static std::optional<QString> loginShellLookup();
    // Runs the shell once: the path it gave, and whether it completed.
    static std::pair<std::optional<QString>, bool> askLoginShell();
    static bool startsWithShebang(const QString& path);

    // The places tried before the shell, in order, for a home folder.
    static QStringList candidates(const QString& home);
    // What the login shell said: none until it answered; the PATH it printed.
    static std::optional<QString> loginShellClaude();
    static std::optional<QString> loginShellPath();
    // Forgets the shell's answers and failures (tests).
    static void resetForTesting();

    static constexpr double shellDeadline = 5.0;
    static constexpr double failurePause = 60.0;
};

} // namespace corbelia
