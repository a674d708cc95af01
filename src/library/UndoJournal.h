#pragma once

#include "library/StoredFan.h"
#include "platform/Date.h"
#include "platform/SerialQueue.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace corbelia {

class Library;
class SQLite;

// The persistent undo journal: every undoable library edit becomes a step of
// changes, registered with the library's undo manager and kept row by row in
// the database, so that Undo and Redo survive a relaunch and a step can be
// checked against the library as it is now before it is performed.
// One per process; main thread only (its row writes run on its queue).
class UndoJournal {
public:
    template <typename T>
    struct Pair {
        T from;
        T to;
        bool operator==(const Pair&) const = default;
    };
    // Where an item is: its folder, its card's place and its order key.
    struct Place {
        std::optional<QString> parent;
        double x = 0;
        double y = 0;
        QString position;
        bool operator==(const Place&) const = default;
    };

    // The kinds of change, one library operation each.
    struct Made {
        QStringList ids;
        bool operator==(const Made&) const = default;
    };
    struct Trashed {
        QHash<QString, Date> moments; // when each item went to the Trash
        bool operator==(const Trashed&) const = default;
    };
    struct Restored {
        QHash<QString, Date> moments; // when each item had gone to the Trash
        bool operator==(const Restored&) const = default;
    };
    struct Renamed {
        QString id;
        Pair<QString> title;
        bool operator==(const Renamed&) const = default;
    };
    struct Colored {
        QHash<QString, Pair<QString>> colors; // stored colour names
        bool operator==(const Colored&) const = default;
    };
    struct Moved {
        QHash<QString, Pair<Place>> places;
        bool operator==(const Moved&) const = default;
    };
    struct Placed {
        QHash<QString, Pair<QPointF>> points;
        bool operator==(const Placed&) const = default;
    };
    struct Fans {
        // A missing `from` means the step made the fan; a missing `to` that it removed it.
        QHash<QString, Pair<std::optional<StoredFan>>> fans;
        bool operator==(const Fans&) const = default;
    };
    struct FileEdit {
        QString id;
        QString version;             // stored path of the earlier contents
        std::optional<double> stamp; // the file's time after the write
        bool operator==(const FileEdit&) const = default;
    };
    struct FinderVersion {
        QString id;
        QString copy;     // stored path of the edited copy shown before
        QString original; // path of the file shown after
        std::optional<QByteArray> bookmark;
        QString title;
        bool operator==(const FinderVersion&) const = default;
    };
    struct Coworker {
        QString turnID;
        bool operator==(const Coworker&) const = default;
    };
    struct Notes {
        QString id;
        Pair<QString> text;
        bool operator==(const Notes&) const = default;
    };
    using Change = std::variant<Made, Trashed, Restored, Renamed, Colored, Moved, Placed, Fans, FileEdit,
                                FinderVersion, Coworker, Notes>;

    // A named, timed list of changes: one undo step.
    struct Step {
        QString name; // empty while the step gathers
        double at = 0; // seconds since 1970, when its first change came
        std::vector<Change> changes;
        std::optional<bool> glide;
        bool operator==(const Step&) const = default;
    };

    // The result of checking one change against the library as it is now.
    struct Look {
        enum class Kind { fine, changed, gone };
        Kind kind = Kind::gone;
        std::optional<Change> change; // fine: the change to apply
        QString reason;               // changed: why the step cannot be performed
        static Look fine(Change c) { return {Kind::fine, std::move(c), {}}; }
        static Look changed(QString why) { return {Kind::changed, std::nullopt, std::move(why)}; }
        static Look gone() { return {}; }
    };

    // The undo manager's target of one step's actions, so that exactly that
    // step's actions can be removed.
    class Target {};

    // A statement body of a writer: runs on the queue inside a transaction.
    using Body = std::function<void(SQLite&)>;

    // ---- Steps and their JSON ----

    // The kind's name as the JSON and the summaries spell it.
    static QString kindName(const Change& change);
    // The ids a change touches ("fan:" + id for fans).
    static QStringList ids(const Change& change);
    static QString summary(const Change& change);
    // None when a number is not finite.
    static std::optional<QByteArray> encode(const Step& step);
    // The step, or none with the failure's message in `why`.
    static std::optional<Step> decode(const QByteArray& json, QString* why = nullptr);

    // ---- The journal ----

    static UndoJournal& shared();

    // Starts the journal for an opened library: drops old rows, rebuilds the
    // steps and refills the undo manager. Starting it for another library
    // (a test, a library switch) first puts the old state away.
    void start(Library& library);
    bool started() const;
    Library* library() const;

    // Recording.
    void record(const Change& change);
    void setActionName(const QString& name);
    void markGlide();
    void recordNotesEdit(const QString& id, const QString& from, const QString& to);
    void recordCoworkerChanges(const QString& turnID);
    void forgetCoworkerTurn(const QString& turnID);
    void closeStep();
    void registerUndo(qint64 seq, bool undo);
    void forget(qint64 seq);
    void dropRedoSteps();
    void endEventGroup(qint64 seq);
    // Whether the next step on that side (the one the library's undo manager
    // would perform now) only renames, recolours, edits files, restores
    // versions from Files or changes notes, and touches `node` among others.
    bool nextStepTouches(bool redo, const QString& node) const;
    QStringList lastStepFileEdits() const;

    // Storage. The journal's and the page histories' writes share one queue,
    // so that they land in the order they were made.
    static SerialQueue& queue();
    void write(Body body);
    void save(qint64 seq, bool undone);
    static void storeRow(SQLite& db, const Step& step, qint64 seq, bool undone, int keep);
    static void deleteRow(SQLite& db, qint64 seq);
    static void deleteRows(SQLite& db, const QList<qint64>& seqs);
    void flush();
    static void waitForWrites();
    void registerAll();
    QString historyText() const;
    QString describeStep(qint64 seq) const;

    // Performing a step.
    void perform(qint64 seq, bool undo);
    void skip(qint64 seq, const Step& step, bool undo, const QString& reason);
    void applyChanges(const std::vector<int>& order, std::map<int, Change>& changes, bool undo, qint64 seq,
                      const Step& step);

    // Checking and applying one change.
    Look look(const Change& change, bool undo, const QSet<QString>& touched) const;
    Change apply(const Change& change, bool undo, qint64 seq);
    QString quotedTitle(const QString& id) const;
    bool itemExists(const QString& id) const;
    static QHash<QString, Date> trashDates(const QHash<QString, Date>& moments);
    static std::map<QString, QStringList> idsByColour(const Colored& change, bool undo);
    static std::vector<std::pair<std::optional<QString>, QHash<QString, Place>>>
    placesByParent(const QHash<QString, Place>& places);
    bool isInParent(const QString& id, const std::optional<QString>& parent) const;
    void forgetOrMarkLost(qint64 seq);

    // Kept files: where the file of a stored path is now, in its usual
    // place or in the undo folder.
    static QString keptFileURL(const QString& storedPath, const QString& root);
    static std::optional<QString> undoFolderPath(const QString& storedPath);
    // Moves a file back from the undo folder when it lies only there.
    void bringKeptFileBack(const QString& storedPath) const;
    static void addFileSize(const QString& storedPath, const QString& root, qint64& total);
    // At launch: moves the files the kept steps need into the undo folder
    // within the budget, forgets the steps whose files do not fit and sweeps
    // what no step needs; gives the seqs forgotten.
    QList<qint64> trimKeptFiles();
    QStringList filesNeeded(const Step& step) const;
    static constexpr qint64 keptFilesBudget = 536870912;

    // State, read by the Edit menu, the test driver and tests.
    const std::map<qint64, Step>& steps() const { return m_steps; }
    const QList<qint64>& done() const { return m_done; }
    const QList<qint64>& undone() const { return m_undone; }
    bool skipped() const { return m_skipped; }
    void setSkipped(bool on) { m_skipped = on; }

    static constexpr int stepLimit = 200;
    static constexpr double keepingPeriod = 2592000; // 30 days

private:
    UndoJournal() = default;
    // Puts the state of a library that went away (or is being replaced) away.
    void reset();
    std::optional<Look> lookAtFile(const Change& change, bool undo) const;
    // The items the next step on that side touches, when it is the manager's
    // next step and made only of in-place changes; none otherwise.
    std::optional<QSet<QString>> nextStepItems(bool redo) const;
    std::optional<Change> applyToFile(const Change& change, bool undo, qint64 seq);

    QPointer<Library> m_library;
    std::map<qint64, Step> m_steps;
    std::map<qint64, std::shared_ptr<Target>> m_targets;
    QList<qint64> m_done;
    QList<qint64> m_undone;
    std::optional<qint64> m_gathering;
    qint64 m_nextSeq = 1;
    bool m_started = false;
    bool m_applying = false;
    bool m_rebuilding = false;
    QSet<qint64> m_lost;
    bool m_skipped = false;
    std::vector<QMetaObject::Connection> m_connections;
    // Last, so that it goes first: writes still queued land while the rest
    // of the journal is here.
    SerialQueue m_queue{QStringLiteral("corbelia.undo-journal")};
};

} // namespace corbelia
