#pragma once

#include <QStringList>
#include <optional>

namespace corbelia {

// The start of the program: prepares the process, dispatches the
// command-line modes that do one job and exit, and otherwise opens the
// library and shows the one window.
class CorbeliaApp {
public:
    // Runs the application; returns the process's exit status.
    static int run(int argc, char** argv);

    // The first mode whose flag is present with enough values, run to its end;
    // none when the launch goes on to the window.
    static std::optional<int> runCommandLineMode(const QStringList& arguments);
};

} // namespace corbelia
