#pragma once

#include "interface/MenuEntry.h"
#include "library/FileEdits.h"
#include "library/Node.h"
#include "library/SaveState.h"
#include "viewers/FileDraft.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace corbelia {

class Library;
class SerialQueue;

// The edit session of one file viewer. The viewer turns edit mode on and off;
// the active editor installs how to serialise, whether it holds unsaved
// edits, how to keep a draft and how to drop its edits; the session alone
// writes the file (through the library), refuses to write over a file that
// changed on disk, keeps unsaved edits as drafts under the library's data
// folder, and takes part in deciding whether the application may quit.
// Main thread only; draft files are written on the "corbelia.drafts" queue.
class FileEdit : public QObject {
    Q_OBJECT
public:
    // How the last save in this edit mode went.
    using SaveState = corbelia::SaveState;
    // What a pending unsaved-edits question stands for once answered.
    enum class Confirm { done, close, quit };
    enum class TerminateReply { now, later };
    enum class EditMode { text = 0, word = 1, none = 2 };

    // A reading place: a 1-based line (or a block's text offset in the
    // Markdown editor) and the distance of its top below the visible top.
    struct Spot {
        int line = 1;
        double y = 0;
        bool operator==(const Spot&) const = default;
    };
    using SpotReader = std::function<std::optional<Spot>()>;

    // What an editor hands over to be written: the bytes and the text they
    // stand for. May throw Library::SaveError.
    struct Serialized {
        QByteArray data;
        QString text;
    };

    // Panes and page embeds make their own sessions.
    FileEdit() = default;
    ~FileEdit() override;
    // The full-window viewer's session.
    static FileEdit& shared();
    // The library whose file is edited and written: the screen that shows
    // the session hands over its own, the window the shared session's.
    // Without one a save fails. The library outlives the session's use.
    void useLibrary(Library& library);

    // ---- Edit mode and the question ----
    bool editing() const { return m_editing; }
    bool dirty() const { return m_dirty; }
    void setDirty(bool dirty);
    const SaveState& save() const { return m_save; }
    const std::optional<Confirm>& confirm() const { return m_confirm; }
    const std::optional<double>& base() const { return m_base; }
    void setBase(std::optional<double> base);
    int session() const { return m_session; }
    int opening() const { return m_opening; }
    bool editorShown() const { return m_editorShown; }
    void setEditorShown(bool shown);

    void beginEditing();
    // Leaves edit mode: keeps the editor's draft, cancels a pending quit.
    void end();
    void finishEditing();
    void requestClose();
    void keepEditing();
    // The user's answer; with a save running it waits for that save.
    void answer(bool save, const Node& node);
    void finish(Confirm question);
    // Raises `question` for an action guarded through `afterClose`.
    void setConfirm(const std::optional<Confirm>& question);
    static void cancelQuit();

    // ---- Saving ----
    // Writes the edits; `done` (optional) hears whether the file now holds
    // them. `force` skips the changed-on-disk tests ("Save mine anyway").
    void saveEdits(const Node& node, bool force, std::function<void(bool)> done = {});
    void startSave(const Node& node, bool force) { saveEdits(node, force); }
    QString statusText() const;
    // The one sentence a failed save shows.
    static QString failureSentence(const FileEdits::SaveFailure& failure);

    // ---- Editor hand-over ----
    void reopen(bool keepingCaret);
    struct Reopen {
        bool keys = true;
        std::optional<int> caret;
    };
    Reopen takeReopen();
    void toggleMarkdownSource();
    // The reading view's source switch, outside edit mode.
    void setMarkdownSource(bool source);
    void setEditorTop(double top);
    double editorTop() const { return m_editorTop; }
    void prepareSettings(const QString& id);

    // Reading settings of the text viewers and editors, per shown node.
    std::optional<QString> settingsFor;
    bool markdownSource() const { return m_markdownSource; }
    double textSize() const { return m_textSize; }
    void setTextSize(double size);
    bool wraps() const { return m_wraps; }
    void setWraps(bool wraps);
    SpotReader readingSpot = [] { return std::optional<Spot>(); };
    double previewTop = 0;
    std::optional<Spot> leftSpot;
    // Where rendered Markdown lands when it next shows: a row (in `line`)
    // and how far its top lies above the visible top.
    std::optional<Spot> rowArrival;
    // Where a rendered HTML page lands when it next shows: how far it was
    // scrolled down when editing began.
    std::optional<double> pageArrival;
    // Left by a Markdown page editor as it closes: the row of the rendered
    // rows, given their keys, that was at the editor's top.
    std::function<std::optional<Spot>(const std::vector<QString>& rowKeys)> leftRow;

    // ---- What the active editor installs ----
    std::function<Serialized()> serialize = defaultSerialize;
    // When set, a save takes this instead: run on the main thread, it
    // returns the work that builds the bytes, which runs on a worker and
    // may throw Library::SaveError.
    std::function<std::function<Serialized()>()> serializeAway;
    std::optional<QString> savedPage; // the page JSON a Word editor's serialise wrote
    std::function<void(const QString&)> markSaved = [](const QString&) {};
    std::function<void()> discard = [] {};
    std::function<bool()> isDirty = [] { return false; };
    std::function<void()> keepDraft = [] {};
    SpotReader editorSpot = [] { return std::optional<Spot>(); };
    std::function<QWidget*()> editorView = [] { return static_cast<QWidget*>(nullptr); };
    std::function<void()> afterClose;
    // What closes this session's own viewer (a pane, an embed) once a clean
    // close or an answered close question ends it; the shared session
    // dismisses the shared viewer instead.
    std::function<void()> closesViewer;

    // ---- Files ----
    static double modificationTime(const QString& url);
    static QString missingMessage(const QString& url);
    static EditMode editMode(const Node& node);
    static bool isTooLarge(const Node& node);
    static constexpr qint64 wordLimit = 16777216;
    static constexpr qint64 textLimit = 2097152;
    static constexpr double sameTime = 0.0005;
    static void useFinderVersion(Library& library, const QString& id);
    // "Use Finder’s Version" for a file whose original outside the library
    // is kept; none for any other node.
    static std::optional<MenuEntry> finderVersionItem(Library& library, const Node& node);

    // ---- Quitting ----
    static TerminateReply shouldTerminate();
    static void keepAllDrafts();
    static void willTerminate();
    // Set by the application delegate: replies to a pending termination.
    static std::function<void(bool)> replyToTermination;
    // Set by the application: drops a pending switch to another library.
    static std::function<void()> cancelLibrarySwitch;
    // Whether a viewer on screen shows the session (asked at quit, so the
    // question comes up where it can be seen). The viewer keys answer;
    // tests may stand in.
    static std::function<bool(const FileEdit&)> isShowing;
    // Sessions that have begun editing, in the order they began.
    static QList<QPointer<FileEdit>>& live();

    // ---- Drafts (FileEdit+Drafts.cpp) ----
    // A file's draft lives in the data folder of the library that holds the
    // file. Empty for an id that is not a UUID, so a draft path never leaves
    // the folder.
    static QString draftURL(const Library& library, const QString& id);
    static bool hasDraft(const Library& library, const QString& id);
    static void saveDraft(const Library& library, const FileDraft& draft, const QString& id);
    static void removeDraft(const Library& library, const QString& id);
    static void flushDrafts();
    // Reads a node's draft after the queue has caught up; none when absent or unreadable.
    static std::optional<FileDraft> readDraft(const Library& library, const QString& id);
    static void writeDraftFile(const FileDraft& draft, const QString& folder, const QString& url);
    static void deleteDraftFile(const QString& url);
    static void settleDraft(const Library& library, const Node& node, std::optional<double> base, const QString& text,
                            const std::optional<QString>& page, double modified);
    static bool pageMatchesText(const QString& text, const QString& doc);
    static SerialQueue& draftQueue();
    // Whether a draft file exists, by its path.
    static QHash<QString, bool>& draftKnown();

Q_SIGNALS:
    void editingChanged();
    void dirtyChanged();
    void saveChanged();
    void confirmChanged();
    void baseChanged();
    void sessionChanged();
    void markdownSourceChanged();
    void textSizeChanged();
    void wrapsChanged();
    void editorShownChanged();
    // The unsaved-edits question was answered Save or Discard: the
    // keyboard that answered it goes back to the file once it has gone.
    void answered();

private:
    static Serialized defaultSerialize();
    void setSave(const SaveState& state);
    void restoreDefaults();
    void closeOwnViewer();
    // Steps 10 to 12 of a save, once the library has answered.
    void saveWritten(const Node& node, const std::optional<QString>& url, int generation,
                     std::optional<double> remembered, const Serialized& out, const std::optional<QString>& page,
                     const std::optional<FileEdits::SaveFailure>& failure, std::function<void(bool)> done);
    void writeSerialized(const Node& node, const std::optional<QString>& url, bool force, int generation,
                         std::optional<double> remembered, const Serialized& out, const std::optional<QString>& page,
                         std::function<void(bool)> done);
    void settleQuestion(const Node& node, bool result, std::function<void(bool)> done);

    QPointer<Library> m_library;
    bool m_editing = false;
    bool m_dirty = false;
    SaveState m_save;
    std::optional<Confirm> m_confirm;
    std::optional<double> m_base;
    int m_session = 0;
    int m_opening = 0;
    bool m_markdownSource = false;
    double m_textSize = 13;
    bool m_wraps = true;
    bool m_editorShown = false;
    double m_editorTop = 0;
    bool m_reopenKeys = true;
    std::optional<int> m_reopenCaret;
    std::optional<bool> m_waitingChoice;
    bool m_answering = false;
};

} // namespace corbelia
