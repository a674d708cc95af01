#pragma once

#include "library/Block.h"
#include "library/StoredFan.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace corbelia {

class Library;
class SQLite;
class UndoManager;

// Services of higher layers that the library calls: the workspace index, the
// picture cache, the website saver. Each layer registers its part at start-up
// (arrows never point up); an unset service is simply not called.
// What the panel that asks where a missing linked item is now shows.
struct LocateRequest {
    QString message;
    QString prompt;
    QString directory; // shown first
    bool files = false;
    bool folders = false;
};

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
    // LinkCapture::retakeMissing(ids): after a put back, in the application only.
    std::function<void(const QStringList& ids)> retakeMissingLinks;
    // OpenPages::history(of:): the page's own undo manager, made on first use.
    std::function<UndoManager*(const QString& pageID)> pageHistory;
    // OpenPages::noteIconChange(id:from:to:).
    std::function<void(const QString& pageID, const std::optional<QString>& from, const std::optional<QString>& to)>
        noteIconChange;
    // Indexer::schedule(): a text-extraction pass of the file indexer.
    std::function<void()> scheduleIndexer;
    // WorkspaceIndex::isVendored(path); any thread.
    std::function<bool(const QString& path)> isVendored;
    // PageDocument's excerpt lines of a page document, at most `limit`; any thread.
    std::function<QList<ExcerptLine>(const QString& json, int limit)> pageExcerpt;
    // NotesText: a notes document from text and template documents (mentions
    // looked up in `library`), and the plain or coworker text of a document.
    std::function<QString(const QString& text, const QStringList& keeping, const Library& library)> notesDoc;
    std::function<QString(const QString& doc, bool coworker)> notesText;
    // documentThumbnail(for:): a document's thumbnail picture, or a null image; any thread.
    std::function<QImage(const QString& filePath)> documentThumbnail;
    // coworkerFolder(): the coworker's working folder, made when missing.
    std::function<QString()> coworkerFolder;
    // The application's request to quit (which may ask about unsaved work
    // first); without it the event loop is told to quit.
    std::function<void()> requestTerminate;
    // Fans::stored(id:): the fans store's record of a fan now, or none.
    std::function<std::optional<StoredFan>(const QString& fanID)> storedFan;
    // Fans::restore(_:): sets each listed fan to its record, removing those given as none.
    std::function<void(const QHash<QString, std::optional<StoredFan>>& fans)> restoreFans;
    // CanvasModel::current?.refreshCards().
    std::function<void()> refreshCards;
    // Runs `body` inside one animation transaction of the canvas, so that the
    // cards it places glide on a spring of `springSeconds` (already stretched
    // by the slow-motion factor); unset, the body runs as it is.
    std::function<void(double springSeconds, const std::function<void()>& body)> animateCards;
    // Coworker::canUndo(turnID:) and Coworker::undo(turn:).
    std::function<bool(const QString& turnID)> coworkerCanUndo;
    std::function<void(const QString& turnID)> coworkerUndo;

    // TextHeads: forget the first lines kept for a text file's card.
    std::function<void(const QString& filePath)> forgetTextHead;
    // The canvas's way to the Trash screen (the "Show" of the deleted-in-Files notice).
    std::function<void()> showTrash;

    // ImageStore::refreshFacts(): drop cached pixel sizes and re-read cached file facts.
    std::function<void()> recheckPictureFiles;
    // ImageStore::pixelSize(of:): a picture's width and height in pixels, or
    // none when it cannot be measured or is only in the cloud; any thread.
    std::function<std::optional<QSizeF>(const QString& filePath)> picturePixelSize;
    // ImageStore's thumbnail drawer: writes a thumbnail of `source` into
    // `thumb` now, on the calling worker thread; false when none can be drawn.
    std::function<bool(const QString& source, const QString& thumb)> makeThumbnail;
    // ImageStore::forget(_:) for a thumbnail and its ".none" marker.
    std::function<void(const QString& thumb)> forgetThumbnail;
    // ImageStore::noneMarkerURL(for:): the marker beside a thumbnail that says
    // none can be made; any thread.
    std::function<QString(const QString& thumb)> noneMarkerURL;
    // The Locate panel: the chosen path, or none when it was cancelled. Modal.
    std::function<std::optional<QString>(const LocateRequest&)> locateItem;

    // The picture's pixel size through the store; none when no store is registered.
    std::optional<QSizeF> pixelSize(const QString& filePath) const
    {
        return picturePixelSize ? picturePixelSize(filePath) : std::nullopt;
    }

    // The marker's path through the store; empty when no store is registered.
    QString thumbnailMarker(const QString& thumb) const { return noneMarkerURL ? noneMarkerURL(thumb) : QString(); }

    static LibraryServices& shared();
};

} // namespace corbelia
