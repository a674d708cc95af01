#pragma once

#include <QString>
#include <QStringList>

namespace corbelia {

// The places outside every library that this user linked into a library on
// this computer: files added where they are, an item located again by hand,
// a linked item followed to where it went. A library's database is outside
// input (a library folder may come from anyone, with rows naming any file),
// so an absolute path it holds is followed only when it is one of these
// places or lies inside one; any other stands for a file that is not here.
// Kept in the user's data folder, outside every library, one place a line,
// and shared by the user's libraries and processes. No instances; any
// thread.
class VouchedPlaces {
public:
    VouchedPlaces() = delete;

    // Whether the absolute `path` is a vouched place or lies inside one.
    static bool covers(const QString& path);
    // Records the absolute paths the user chose; those already covered are
    // not written again.
    static void vouch(const QStringList& paths);
    // The file the places are kept in.
    static QString file();
};

} // namespace corbelia
