#pragma once

#include "library/ReaderChildren.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace corbelia {

// Document thumbnails drawn apart from the application: each in a child of
// our own executable, in its "--doc-thumb FILE OUT.png" mode, run by the
// shared ReaderChildren. A file whose drawer crashes, takes past the budget
// or grows past the memory bound gets no thumbnail (a suspect, but for the
// one that took too long), and the application runs on. One for the process; any thread.
class DocThumbRunner {
public:
    using Outcome = ReaderChildren::Outcome;
    struct Result {
        Outcome outcome = Outcome::none;
        QImage picture;
    };

    static DocThumbRunner& shared();

    // Whether the file is of the kinds drawn in a child: PDFs and the office
    // packages. Pictures are drawn in the process.
    static bool takes(const QString& filePath);
    // The child's arguments that draw `filePath` into `out`.
    static QStringList arguments(const QString& filePath, const QString& out);

    // Draws the thumbnail of `filePath` in a child and waits for it, its
    // turn included. Blocking: worker threads only.
    Result draw(const QString& filePath);
    // Ends the children running and starts no more: the application is
    // going. Their files are not taken as suspects.
    void stop();
    bool stopped();

private:
    DocThumbRunner() = default;
};

} // namespace corbelia
