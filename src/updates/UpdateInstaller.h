#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <optional>

namespace corbelia {

// Puts a downloaded update in the place of the running copy, the way that
// copy was installed: an AppImage or a copy run from its build tree is one
// file, swapped for the new one; a copy a package manager installed is left
// to the package manager, with the command that installs the update.
class UpdateInstaller {
public:
    struct Target {
        enum class Kind { swap, package };
        Kind kind = Kind::package;
        QString path; // the file swapped
    };

    // $APPIMAGE when set; else `program` when a build tree holds it (a
    // CMakeCache.txt in a folder above it); else the package manager's.
    static Target target(const QProcessEnvironment& environment, const QString& program);
    // Writes `update` beside `path` under a temporary name with the old
    // file's permissions, then renames it over `path`, so that the file is
    // never half written. The reason when it fails.
    static std::optional<QString> swap(const QString& update, const QString& path);
    // The command that installs `update` with this system's package manager.
    static QString packageCommand(const QString& update);
    // The name of this program's Debian package file at `version`, as
    // scripts/package makes it ("corbelia_1.5_amd64.deb"): the package
    // manager installs a downloaded update only by such a name. A version
    // that is not one of Debian's is none.
    static std::optional<QString> packageFile(const QString& version);
};

} // namespace corbelia
