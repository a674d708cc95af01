#pragma once

#include "library/Provided.h"

#include <QString>

namespace corbelia {

class Library;
class SQLite;

// The workspace index, which the search layer provides: its tables in the
// library's database, its passes, and which paths it leaves out. Without a
// provider the library has no index and asks for none.
class SearchIndexing {
public:
    virtual ~SearchIndexing() = default;
    // Adds the index's tables to a library database being opened, on the
    // thread that opens it; throws SQLite::Failure.
    virtual void createSchema(SQLite& db) = 0;
    // Asks for an index pass; any thread.
    virtual void schedule() = 0;
    // Keeps index batches from starting until every hold is released: a
    // large addition written in chunks would otherwise have each chunk read
    // by the index while the next waits for the database's lock. The last
    // release asks for a pass, so nothing queued meanwhile waits for another
    // change. Any thread.
    virtual void hold() = 0;
    virtual void release() = 0;
    // Points the index at a library that has just opened; main thread.
    virtual void start(Library& library) = 0;
    // Whether `path` lies in a vendored folder the index leaves out; any thread.
    virtual bool isVendored(const QString& path) const = 0;

    static SearchIndexing* current() { return Provided<SearchIndexing>::get(); }
};

// The file indexer, which extracts the text of files for search. Without a
// provider no text is extracted.
class TextIndexer {
public:
    virtual ~TextIndexer() = default;
    // Starts a text-extraction pass, or marks that one more is wanted; returns
    // at once. Any thread.
    virtual void schedule() = 0;

    static TextIndexer* current() { return Provided<TextIndexer>::get(); }
};

} // namespace corbelia
