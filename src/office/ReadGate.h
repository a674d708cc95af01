#pragma once

#include <QStringList>
#include <QtGlobal>

#include <atomic>

namespace corbelia {

class ZipArchive;

// How much of large Office packages the process inflates and parses at once.
// Each reader keeps within its own file's budget, but the thumbnail workers,
// the indexer, the viewers and the coworker's tools reading large packages at
// the same moment would add their budgets up; a read that declares more than
// a little waits here, first come first served, until the reads in flight
// leave room for it. A read heavier than the whole room runs alone. Nothing is
// refused here, only put in order, and what a large read freed is given back
// to the system as it ends.
//
// Reads nest: while a thread holds a pass its inner passes are free, so a
// reader that calls another never waits on itself. The main thread never
// waits: what it reads it reads for the person at once, and it counts
// against the others all the same.
class ReadGate {
public:
    // Declared inflated XML in flight at once, and the weight below which a
    // read goes by without counting. Reading turns a byte of XML into about
    // nine of trees and document (a 46 MB body of prose holds 420 MB while
    // it is read), and a bomb's into as many as its budget allows, so reads
    // of a few megabytes share the room and anything larger runs alone.
    static constexpr qint64 room = 8LL * 1024 * 1024;
    static constexpr qint64 lightWeight = 1LL * 1024 * 1024;

    class Pass {
    public:
        explicit Pass(qint64 weight);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        // True when the read was given up while it waited (see GiveUp): the
        // reader should not read at all.
        bool givenUp() const { return m_givenUp; }

    private:
        qint64 m_taken = 0;
        bool m_outer = false;
        bool m_givenUp = false;
    };

    // While one lives on a thread, a read of that thread waiting here stops
    // waiting when `flag` turns true (and wake() is called), and its pass
    // says it was given up: its caller no longer wants it and may be about
    // to wait for it to end, as a view that closes waits for its drawing
    // jobs, and must not wait behind the reads of others.
    class GiveUp {
    public:
        explicit GiveUp(const std::atomic<bool>& flag);
        ~GiveUp();
        GiveUp(const GiveUp&) = delete;
        GiveUp& operator=(const GiveUp&) = delete;

    private:
        const std::atomic<bool>* m_outer;
    };
    static void wake();

    // What reading the package may inflate: the declared sizes of its XML
    // parts (all of them, or those of `paths`), which the readers turn into
    // trees. Pictures have bounds of their own.
    static qint64 weightOf(const ZipArchive& zip);
    static qint64 weightOf(const ZipArchive& zip, const QStringList& paths);

    // The weight in flight now, and the reads waiting (for tests).
    static qint64 inFlight();
    static int waiting();
};

} // namespace corbelia
