#pragma once

#include "media/DocumentConverter.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corbelia {

// Presentations converted, once per version of a file, into a page of
// slides for the converted-slides web view: LibreOffice turns the file into
// a PDF, and each of its pages becomes a picture with its words laid over
// it, in a folder "*.qlpreview" holding "Preview.html". The cache folder is
// "app.corbelia/slides" under the user's cache: one folder per file stamp,
// work folders named by the stamp, "." and a UUID while a conversion runs.
// The document converter runs it, the caller waits no longer than the
// converter's wait and the converter lives no longer than its limit, a
// version that failed is not tried again in this process, and the cache
// keeps the 24 most recently used conversions. Main thread, except where
// said.
namespace SlideConversion {

// 24 lower-case hex digits naming one version of one file: the first 12
// bytes of SHA-256 over its identity on its volume (or its path), size and
// modification time. A file moved within its volume keeps it.
QString stamp(const QString& path);

QString cacheFolder();
// The "Preview.html" of the first "*.qlpreview" folder in a folder, or none.
std::optional<QString> previewPage(const QString& folder);
// Any thread: writes the page of slides for a converted document into a
// "*.qlpreview" folder inside `folder`; false when the document cannot be
// read or the page cannot be written.
bool writePreview(const QString& document, const QString& folder);
void prune();

// Ends a caller's wait: after it runs, the conversion's result is dropped
// (the conversion itself goes on and may still fill the cache).
struct Waiting {
    std::function<void()> end;
    void cancel()
    {
        auto action = std::move(end);
        end = nullptr;
        if (action)
            action();
    }
};

// Calls `done` once, on the main thread, with the path of the converted
// page, empty when there is none; returns the holder that cancels the wait.
std::shared_ptr<Waiting> convert(const QString& path, std::function<void(const QString& page)> done);

// What tests change: the converter program (LibreOffice's when empty), the
// cache folder, and the two waits in milliseconds.
struct Settings {
    QString program;
    QString cacheFolder;
    int waitMs = DocumentConverter::waitMs;
    int killMs = DocumentConverter::endMs;
    static Settings& shared();
};
// Forgets the versions that failed (for tests).
void forgetFailures();

} // namespace SlideConversion

} // namespace corbelia
