#pragma once

#include "library/Node.h"

#include <QString>
#include <optional>

namespace corbelia {

class Library;

// What a file or website face asks the library and the picture store on
// every paint (places on disk, their facts, a card top's hashed name), kept
// in the face between paints. Read again on the main thread when the card's
// node, the library's revision, its folders or the store's facts change.
// Bands only compare and read what the main thread kept (it waits for them);
// one whose kept reads are out of date reads afresh as before, keeping
// nothing.

// The shared state kept reads were made under.
struct ReadStamp {
    const Library* library = nullptr;
    qint64 revision = -1;
    quint64 facts = 0;
    QString root, dataDir;
    // Taken before what it stamps is read: a change made meanwhile leaves a
    // stamp that no longer holds.
    static ReadStamp now(const Library* library);
    // Whether nothing changed since; copies nothing, so bands share no counts.
    bool holds(const Library* library) const;
};

// A file card's reads.
struct FileReads {
    std::optional<QString> file; // Library::url
    bool cloud = false;
    double modified = 0;
    QString thumb;         // Library::thumbURL, empty without a library
    qint64 thumbSize = -1; // the thumbnail file's bytes, -1 when missing
    QString mime;          // from the title and the stored type
    QString title;         // the title as a card shows it
};

class KeptFileReads {
public:
    // The reads for `node`: the kept ones while they hold, else read anew
    // (into `scratch` in a band, kept otherwise).
    const FileReads& of(const Node& node, Library* library, FileReads& scratch);

private:
    struct Key {
        ReadStamp stamp;
        QString id, title;
        std::optional<QString> path, mime;
        bool holds(const Node& node, const Library* library) const;
    };
    static void read(const Node& node, Library* library, FileReads& into);
    std::optional<Key> m_key;
    FileReads m_reads;
};

// A website card's reads.
struct LinkReads {
    QString picture;            // Library::shotURL, empty without a library
    bool exists = false;        // the captured picture is there
    std::optional<QString> top; // its card top, when the picture is there and the top was cut
};

class KeptLinkReads {
public:
    const LinkReads& of(const Node& node, Library* library, LinkReads& scratch);

private:
    struct Key {
        ReadStamp stamp;
        QString id;
        bool native = false;
        bool holds(const Node& node, const Library* library) const;
    };
    static void read(const Node& node, Library* library, LinkReads& into);
    std::optional<Key> m_key;
    LinkReads m_reads;
};

} // namespace corbelia
