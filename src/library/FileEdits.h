#pragma once

#include "platform/Date.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <variant>

namespace corbelia {

class FileTask;
class Library;
class SQLite;

// Editing files in place without losing what they held: a file outside the
// library is edited through a copy in the data folder, every write keeps the
// earlier content as a version first and is refused when another program
// changed the file, putting a version back keeps the replaced content in
// turn, and the saves and put-backs of one file take turns. One belongs to
// each library; main thread only, except the static helpers, which any
// thread may call. The functions that work at once throw SaveError or
// ChangedElsewhere, as each says; those that finish later hand the failure
// to their completion as a SaveFailure value.
class FileEdits {
public:
    // A failed file save, told in one sentence.
    class SaveError : public std::exception {
    public:
        explicit SaveError(std::optional<QString> description);
        const std::optional<QString>& errorDescription() const { return m_description; }
        const char* what() const noexcept override { return m_what.constData(); }

    private:
        std::optional<QString> m_description;
        QByteArray m_what;
    };
    // Another program changed the file since the editor last read it.
    class ChangedElsewhere : public std::exception {
    public:
        static QString description();
        const char* what() const noexcept override;
    };
    // Where a save writes, and the file outside the library to copy there first.
    struct SaveTarget {
        QString url;
        std::optional<QString> copyOf;
        bool operator==(const SaveTarget&) const = default;
    };
    struct SavedInBackground {
        std::optional<QString> version;
        std::optional<QByteArray> bookmark;
        std::optional<quint64> fileID;
    };
    // The save or put-back queued last for a file; the next one waits for its task.
    struct FileTurn {
        QString turn;
        std::shared_ptr<FileTask> task;
    };
    // A failure that is neither of the two, in its own words.
    struct OtherFailure {
        QString what;
    };
    // Why a save or a put-back failed, as a value handed to its completion.
    using SaveFailure = std::variant<SaveError, ChangedElsewhere, OtherFailure>;
    // A finished save hands over its failure, or none when the file was written.
    using SaveCompletion = std::function<void(const std::optional<SaveFailure>& failure)>;
    // The exception being handled, as a value; call it only inside a catch
    // block. This is where the background work's throws end.
    static SaveFailure currentFailure();

    explicit FileEdits(Library& library);
    FileEdits(const FileEdits&) = delete;
    FileEdits& operator=(const FileEdits&) = delete;

    // The file's modification time in seconds since 1970 (a symbolic link
    // followed once); 0 when it cannot be read.
    static double modificationTime(const QString& path);
    // Two modification times of one file are the same within this.
    static constexpr double sameTime = 0.0005;
    // Whether anything is at a path (a link counts itself, not its target).
    static bool entryExists(const QString& path);
    // The file a symbolic link leads to, so that versions keep content and
    // writes keep the link; the path itself when it is no link.
    static QString resolvedFile(const QString& path);

    // File facts after the program wrote a file; never fails.
    void refreshFileFacts(const QString& id, qint64 byteSize);
    // File path -> its modification time right after the program's own write.
    static QHash<QString, double>& savedStamps();

    // Kept copies of files outside the library.
    // Saving an edited copy never writes the file it came from as well.
    static constexpr bool saveOriginals = false;
    bool hasEditOriginal(const QString& id) const;
    std::optional<QString> editOriginalURL(const QString& id) const;
    // Throws SaveError.
    SaveTarget saveTarget(const QString& id) const;
    // Throws SaveError.
    static void copyToEdit(const QString& from, const QString& to);
    // Makes a folder of the data folder `dataDir`, false when it cannot be
    // made; throws SaveError saying so when the data folder itself went.
    static bool makeDataFolder(const QString& dataDir, const QString& folder);
    // Held while an edit copy is made or taken up again and while the
    // housekeeping removes an edit folder, so that it never removes a copy
    // an item has just been pointed at.
    static std::mutex& editFolders();
    // Whether copyToEdit made or took up the edit folder of that name at or
    // after `since` (seconds on the coarse real-time clock, which file times
    // are stamped with). The caller holds editFolders().
    static bool takenUpSince(const QString& folderName, double since);
    // Throws SaveError.
    void adoptEditCopy(const QString& id, const QString& copy, const std::optional<QByteArray>& bookmark,
                       std::optional<quint64> fileID);
    // The path a save of the item writes, its edit copy made first when needed; throws SaveError.
    QString writableURL(const QString& id);
    // The rows of an edit copy, of going back to the original and of going
    // back to the copy; throw SQLite::Failure.
    static void recordEditCopy(SQLite& db, const QString& copyPath, const QString& id, const QString& originalPath,
                               const std::optional<QByteArray>& bookmark, std::optional<quint64> fileID);
    static void recordFinderVersion(SQLite& db, const QString& originalPath, const QString& title, const QString& id,
                                    const std::optional<QByteArray>& bookmark);
    static void recordEditedCopyBack(SQLite& db, const QString& copyPath, const QString& title, const QString& id,
                                     const QString& originalPath, const std::optional<QByteArray>& bookmark,
                                     std::optional<quint64> fileID);

    // Saving. saveFile reports through `done`; saveFileNow throws SaveError.
    void saveFile(const QString& id, const QByteArray& data, std::optional<double> expecting, SaveCompletion done);
    void saveFileNow(const QString& id, const QByteArray& data);
    // Throws SaveError or ChangedElsewhere.
    static SavedInBackground saveInBackground(const SaveTarget& target, std::optional<double> expecting,
                                              const QString& versions, const QString& id, const QByteArray& data,
                                              const QString& root);
    // Throws ChangedElsewhere.
    static void checkUnchanged(const QString& file, std::optional<double> expecting);
    // Throws ChangedElsewhere or std::system_error.
    static void writeChecked(const QByteArray& data, const QString& file, std::optional<double> expecting,
                             const QString& root);
    static QString saveErrorText(const std::error_code& failure, const QString& file);
    static bool isReadOnlyError(const std::error_code& failure);
    static bool isOutOfSpace(const std::error_code& failure);
    void recordFileEdit(const QString& id, qint64 size, const std::optional<QString>& version);
    std::shared_ptr<FileTask> pendingFileTask(const QString& id) const;

    // Versions and taking file edits back.
    static std::optional<QString> keepVersion(const QString& file, const QString& id, const QString& versions,
                                              const std::optional<QString>& sparing,
                                              const std::optional<QString>& at);
    // A version larger than this keeps only itself in its folder (a test may lower it).
    static qint64& largeVersionSize();
    static QString newVersionURL(const QString& file, const QString& id, const QString& versions);
    // Throws SaveError when the version cannot go back at once.
    std::optional<QString> putVersionBack(const QString& id, const QString& version, std::function<void()> onFailure);
    // Throw SaveError.
    static void checkPutBack(const QString& file, const QString& version);
    static void putFileBack(const QString& from, const QString& to);
    static void putBackInBackground(const QString& file, const QString& id, const QString& versions,
                                    const QString& version, const QString& keepAt, double stamp);
    static bool sameVolume(const QString& a, const QString& b);
    static void endFileTurn(const QString& id, const QString& turn);
    static void removeIfPresent(const std::optional<QString>& path);
    static QHash<QString, FileTurn>& fileTurns();

    // Between an edited copy and the file it came from.
    bool restoreFinderVersion(const QString& id);
    void backToEditedCopy(const QString& id, const QString& copyPath, const QString& originalPath,
                          const std::optional<QByteArray>& bookmark, const QString& title);

private:
    void writeFileFacts(const QString& id, qint64 byteSize, Date updatedAt, std::optional<quint64> fileID,
                        std::optional<double> fileModified);
    // The undo step of a save: its earlier content's stored path and the file's time after the write.
    void recordFileEditStep(const QString& id, const QString& version, std::optional<double> stamp);
    void recordFinderVersionStep(const QString& id, const QString& copy, const QString& original,
                                 const std::optional<QByteArray>& bookmark, const QString& title);
    // The queued half of a put-back, run once the file's previous turn ended.
    void runQueuedPutBack(const QString& id, const QString& turn, const std::shared_ptr<FileTask>& task,
                          const QString& file, const QString& version, const QString& keepAt, bool checked,
                          const std::function<void()>& onFailure);

    Library& m_library;
};

} // namespace corbelia
