#pragma once

#include <atomic>
#include <cstring>
#include <sqlite3.h>

namespace corbelia::test {

// Counts the statements that read the excerpts of pages by a list of ids,
// as the database runs them on any connection of this process: the count a
// test of the cards' batched reads compares before and after. Every
// connection gets the count's hook as it opens, so the hook is set before
// the test program's main, ahead of the first connection.
class ExcerptReads {
public:
    static int count() { return counted().load(); }
    // Sets the hook on the connections opened from now on; again is nothing.
    static bool hook()
    {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&ExcerptReads::onOpen));
        return true;
    }

private:
    static std::atomic<int>& counted()
    {
        static std::atomic<int> reads{0};
        return reads;
    }
    static int onStatement(unsigned, void*, void*, void* text)
    {
        const char* sql = static_cast<const char*>(text);
        if (sql && std::strncmp(sql, "SELECT node_id, ", 16) == 0 &&
            std::strstr(sql, " FROM pages WHERE node_id IN (") != nullptr)
            ++counted();
        return 0;
    }
    static int onOpen(sqlite3* db, char**, const void*)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &ExcerptReads::onStatement, nullptr);
        return SQLITE_OK;
    }
};

namespace {
[[maybe_unused]] const bool excerptReadsHooked = ExcerptReads::hook();
} // namespace

} // namespace corbelia::test
