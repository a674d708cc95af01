#pragma once

#include <QString>
#include <functional>

namespace corbelia {

class Library;
class SQLite;

// Services of higher layers that the library calls: the workspace index, the
// picture cache, the website saver. Each layer registers its part at start-up
// (arrows never point up); an unset service is simply not called.
struct LibraryServices {
    // WorkspaceIndex::createIndexSchema; throws SQLite::Failure.
    std::function<void(SQLite&)> createIndexSchema;
    // WorkspaceIndex::schedule; any thread.
    std::function<void()> scheduleIndex;
    // WorkspaceIndex::start(library:)
    std::function<void(Library&)> startIndex;
    // ImageStore::forget(url): drop what the picture cache holds for a file.
    std::function<void(const QString& filePath)> forgetPicture;
    // ImageStore::facts(of:)'s cloud flag: whether the picture store's cached
    // facts of a file say its content is still in the cloud.
    std::function<bool(const QString& filePath)> pictureInCloud;
    // LinkCapture::captureIfNeeded(id, url) and LinkCapture::resumeMissing().
    std::function<void(const QString& id, const QString& url)> captureLinkIfNeeded;
    std::function<void()> resumeMissingLinks;

    static LibraryServices& shared();
};

} // namespace corbelia
