#pragma once

#include "library/ReaderChildren.h"
#include "search/TextExtraction.h"

#include <QByteArray>
#include <QStringList>
#include <chrono>
#include <optional>
#include <vector>

namespace corbelia {

// The text of a file of outside format read apart from the application: in
// a child of our own executable, in its "--index-text FILE MIME new|scan
// OUT" mode, run by the shared ReaderChildren. The child writes the source
// and text that TextExtraction gives into OUT; a reader that crashes, takes
// past the budget or grows past the memory bound there ends only the child,
// and its file is taken as a suspect. Plain text files, whose read is
// bounded, and files no reader takes are read in the process, as is every
// file where no such program runs (a test of the library).
//
// The index reads its files in batches, a child for each in its
// "--index-text-batch JOBS OUT" mode: JOBS lists a file a line, and the child
// appends the answer for each to OUT, a line each, as it finishes it.
// Stateless; any thread.
class IndexTextChild {
public:
    IndexTextChild() = delete;

    struct Read {
        // drawn: `result` holds what the reader gave.
        ReaderChildren::Outcome outcome = ReaderChildren::Outcome::none;
        TextExtraction::Result result{QStringLiteral("none"), std::nullopt};
    };

    // What one file's read may take in a child with no step forward, its
    // start included: an honest read can be long (a converter given its
    // whole allowance), and a child past it is ended. A scan's read steps at
    // each page it recognises, and each page's recognition has a deadline
    // of its own well inside this, so a long scan is read to its end.
    static constexpr std::chrono::seconds readLimit{150};
    // The most files one child reads: a crash costs the read of the rest of
    // its batch, and the index stores a batch's text once its child ends.
    static constexpr int batchFiles = 16;
    // A child takes no further job of its batch past this much work, so that
    // the index stores what was read every few seconds.
    static constexpr std::chrono::seconds batchWork{4};

    struct BatchJob {
        Indexer::Job job;
        bool wasScan = false;
    };

    // Whether the file is of the kinds read in a child.
    static bool takes(const Indexer::Job& job);
    // Whether read() reads it in a child: of those kinds, with our program
    // there to run.
    static bool inChild(const Indexer::Job& job);
    // Reads the file's text, in a child where it takes it, and waits for it,
    // its turn included. Blocking: worker threads only.
    static Read read(const Indexer::Job& job, bool wasScan);

    // Reads the text of the files, of the kinds read in a child, in one
    // child, and waits for it, its turn included. Gives a Read for each file
    // from the first on, up to the one its child failed at (`failed`) or the
    // last it took; the files after those are left for another batch.
    // Blocking: worker threads only.
    static std::vector<Read> readBatch(const std::vector<BatchJob>& jobs);

    // The child's arguments that read `job` into `out`.
    static QStringList arguments(const Indexer::Job& job, bool wasScan, const QString& out);
    // A batch's list of jobs, as the child reads it.
    static QByteArray encodeJobs(const std::vector<BatchJob>& jobs);
    // The child's answer as written to its file, and read back; none for
    // an answer that is not one.
    static QByteArray encode(const TextExtraction::Result& result);
    static std::optional<TextExtraction::Result> decode(const QByteArray& answer);

    // The mode itself: none when the arguments hold no "--index-text" with
    // four values after it; otherwise the exit status, 0 when it wrote its
    // answer and printed "wrote OUT".
    static std::optional<int> runMode(const QStringList& arguments);
    // The batch mode: none when the arguments hold no "--index-text-batch"
    // with two values after it; otherwise 0 once every job it took has its
    // answer line (one that lists no readable job gets no text) and it
    // printed "wrote OUT".
    static std::optional<int> runBatchMode(const QStringList& arguments);
};

} // namespace corbelia
