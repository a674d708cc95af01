#pragma once

#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace corbelia {

// The start of the program: prepares the process, runs the first one-job
// command-line mode whose flag is present with enough values (and exits),
// and otherwise shows the one window.
class CorbeliaApp {
public:
    // One one-job mode: its flag, how many values follow it, its line of
    // help, whether it draws, and what runs it (its exit status, or none when
    // the launch goes on).
    struct Mode {
        QString flag;
        int values = 0;
        QString usage;
        bool gui = false;
        std::function<std::optional<int>(const QStringList& arguments)> run;
        QStringList options = {}; // further flags the mode reads
    };

    // Runs the application; returns the process's exit status.
    static int run(int argc, char** argv);

    // The modes, in the order they are tried.
    static const std::vector<Mode>& modes();
    // The first mode whose flag is present with enough values, run to its end;
    // none when the launch goes on to the window.
    static std::optional<int> runCommandLineMode(const QStringList& arguments);
    // The flags the window reads, and those a mode reads beside its own.
    static const QStringList& windowFlags();
    static const QStringList& valueFlags();
    // The argument after `flag`, or none when the flag is absent or last.
    static std::optional<QString> flagValue(const QStringList& arguments, const QString& flag);
    // The first argument that is no flag of ours, or none.
    static std::optional<QString> unknownOption(const QStringList& arguments);
    static QString help();
};

} // namespace corbelia
