/*
 * Keeps one connection per library in a static map keyed by the library's address. Call close()
 * before the library is destroyed, or another one at the same address would find the old entry.
 */
#include "library/MainReaders.h"

#include "library/KeptConnection.h"
#include "platform/MainThread.h"

#include <QString>
#include <unordered_map>

namespace corbelia {

namespace {

std::unordered_map<const Library*, KeptConnection>& readers()
{
    static std::unordered_map<const Library*, KeptConnection> kept;
    return kept;
}

} // namespace

SQLite* MainReaders::of(const Library& library, const QString& path, bool anew)
{
    CORBELIA_ASSERT_MAIN();
    // An existing entry is kept as it is.
    KeptConnection& kept = readers().try_emplace(&library, SQLite::Sharing::oneThreadAtATime).first->second;
    if (anew) kept.reset();
    return kept.get(path);
}

void MainReaders::close(const Library& library)
{
    CORBELIA_ASSERT_MAIN();
    readers().erase(&library);
}

} // namespace corbelia
