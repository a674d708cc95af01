#pragma once

class QString;

namespace corbelia {

class Library;
class SQLite;

// The main thread's reads of a whole library, the load's and refresh()'s,
// go through a connection of that library's own which no other thread
// uses: its reads of the spaces, the rows and the page stamps can then
// share one transaction (see Library::readSnapshot), which on the library's
// connection, shared by threads, would take in their statements too. Each
// open library has one, kept from its load and closed as it goes, before
// the library's own connection, which closes the file last. Main thread
// only. No instances.
class MainReaders {
public:
    MainReaders() = delete;

    // The library's reader on `path`, opened anew first when `anew` (a
    // load reads the file it has just opened); none when it cannot be
    // opened, and the caller reads on the library's connection instead.
    static SQLite* of(const Library& library, const QString& path, bool anew = false);
    static void close(const Library& library);
};

} // namespace corbelia
