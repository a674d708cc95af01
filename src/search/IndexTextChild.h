#pragma once

#include "library/ReaderChildren.h"
#include "search/TextExtraction.h"

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace corbelia {

// The text of a file of outside format read apart from the application: in
// a child of our own executable, in its "--index-text FILE MIME new|scan
// OUT" mode, run by the shared ReaderChildren. The child writes the source
// and text that TextExtraction gives into OUT; a reader that crashes, takes
// past the budget or grows past the memory bound there ends only the child,
// and its file is taken as a suspect. Plain text files, whose read is
// bounded, and files no reader takes are read in the process, as is every
// file where no such program runs (a test of the library). Stateless; any
// thread.
class IndexTextChild {
public:
    IndexTextChild() = delete;

    struct Read {
        // drawn: `result` holds what the reader gave.
        ReaderChildren::Outcome outcome = ReaderChildren::Outcome::none;
        TextExtraction::Result result{QStringLiteral("none"), std::nullopt};
    };

    // Whether the file is of the kinds read in a child.
    static bool takes(const Indexer::Job& job);
    // Whether read() reads it in a child: of those kinds, with our program
    // there to run.
    static bool inChild(const Indexer::Job& job);
    // Reads the file's text, in a child where it takes it, and waits for it,
    // its turn included. Blocking: worker threads only.
    static Read read(const Indexer::Job& job, bool wasScan);

    // The child's arguments that read `job` into `out`.
    static QStringList arguments(const Indexer::Job& job, bool wasScan, const QString& out);
    // The child's answer as written to its file, and read back; none for
    // an answer that is not one.
    static QByteArray encode(const TextExtraction::Result& result);
    static std::optional<TextExtraction::Result> decode(const QByteArray& answer);

    // The mode itself: none when the arguments hold no "--index-text" with
    // four values after it; otherwise the exit status, 0 when it wrote its
    // answer and printed "wrote OUT".
    static std::optional<int> runMode(const QStringList& arguments);
};

} // namespace corbelia
