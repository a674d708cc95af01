#pragma once

#include "library/Node.h"
#include "library/SaveState.h"
#include "sketch/SketchFiles.h"
#include "sketch/SketchKit.h"
#include "sketch/SketchModel.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>

class QKeyEvent;
class QTimer;

namespace corbelia {
class UndoManager;
}

namespace corbelia {

class Library;

// The drawing model of one file or picture: whether drawing mode is on, the
// strokes and notes in drawing order with their undo steps, the ink settings
// and the note being typed, the revision the ink views follow, and writing
// the marks into the file itself. The drawings are stored in the item's
// sketch file 0.4 s after the last change; models showing the same item stay
// level with each other. Main thread only; sketch files are read and written
// on the one "corbelia.sketches" queue, drawings rendered on the thread pool.
class FileSketch : public QObject {
    Q_OBJECT
public:
    // One undo step: the whole drawing as it was.
    struct Step {
        QList<SketchStroke> strokes;
        QList<SketchNote> notes;
        bool operator==(const Step&) const = default;
    };
    static constexpr int stepsKept = 200;
    // Which panel of the drawing toolbar is open.
    enum class Panel { tools, ink, spectrum, brush };

    FileSketch() = default;
    static FileSketch& shared();

    // The library whose files are drawn on and written: the screen that
    // shows the drawings hands over its own, the window the shared model's.
    // Without one nothing is written. The library outlives the model's use.
    void useLibrary(Library& library);

    // PDFs and pictures can be drawn on.
    static bool canSketch(const Node& node);

    const std::optional<QString>& nodeID() const { return m_nodeID; }
    bool active() const { return m_active; }
    bool hasAnnotations() const { return m_hasAnnotations; }
    int revision() const { return m_revision; }
    const QList<SketchStroke>& strokes() const { return m_strokes; }
    const QList<SketchNote>& notes() const { return m_notes; }
    const QList<Step>& past() const { return m_past; }     // oldest first
    const QList<Step>& future() const { return m_future; } // the latest undone first
    const SketchKit& kit() const { return m_kit; }
    bool textTool() const { return m_textTool; }
    Panel panel() const { return m_panel; }
    void setPanel(Panel panel);
    // The note being typed, if any: every key belongs to it meanwhile.
    const std::optional<QString>& editingNote() const { return m_editingNote; }

    // Points the model at a node: stores and keeps what the previous one had,
    // then reads the node's drawings (at once when small, else on the queue).
    void load(const Node& node);
    // Stores the drawings and keeps their history; the model shows nothing.
    void close();
    // Hands the drawings to the queue for storing (nothing while loading).
    void persist();
    // The node's sketch file is being read in the background.
    bool loading() const { return m_loading; }
    // Pages touched by the latest change; none: any page.
    const std::optional<QSet<int>>& changedPages() const { return m_changedPages; }
    void setActive(bool active);
    // Leaving drawing mode this way also ends the typing of a note.
    void toggleActive();
    // Leaves drawing mode and the text tool, finishing the note being typed
    // (a note left blank goes).
    void endTextEditing();
    // Changes the ink settings (the toolbar, the keys, the driver).
    void setKit(const SketchKit& kit);
    void setTextTool(bool on);

    void add(const SketchStroke& stroke);
    // Several strokes as one undo step; nothing for none.
    void add(const QList<SketchStroke>& strokes);
    // Records new strokes and notes (none keeps what is there) as one undo step.
    void commit(std::optional<QList<SketchStroke>> strokes, std::optional<QList<SketchNote>> notes);
    // Empties the drawing as one undo step (nothing when it is empty).
    void clearDrawing();
    // Empties the drawing and its undo steps; nothing to undo.
    void reset();
    // Takes out exactly these marks, leaving any drawn since they were read,
    // and drops the undo steps, which hold them: how marks that went into the
    // file itself leave the sketch.
    void removeMarks(const QSet<QUuid>& strokes, const QSet<QString>& notes);

    // A new blank note being typed at (x, y) on a page; its typing and the
    // note itself make one undo step (begun here, ended by commitNoteEdit).
    QString addNote(int page, double x, double y, double size, const QString& color);
    void updateNote(const QString& id, std::optional<QString> text, std::optional<double> x,
                    std::optional<double> y);
    // Takes the note out without an undo step of its own.
    void deleteNote(const QString& id);
    void beginNoteEdit();
    void commitNoteEdit();
    // The note's field let go of it: no note is being typed.
    void endNoteTyping() { setEditingNote(std::nullopt); }
    // The field a note is typed in leaves here how to put its text into the
    // note and end the typing; whatever changes the drawing as a whole runs
    // it first. Only the field that left it takes it away again.
    void setFinishTyping(const QObject* field, std::function<void()> finish);
    void dropFinishTyping(const QObject* field);
    void finishTyping();
    bool typing() const { return bool(m_finishTyping); }
    // Types into a note there is already; the typing is one undo step.
    void editNote(const QString& id)
    {
        finishTyping();
        beginNoteEdit();
        setEditingNote(id);
    }

    void undo();
    void redo();
    // One undo or redo of the drawings' own steps: true whenever they have
    // any (even when the asked direction had none), false when they have
    // none, so the request goes on to the application.
    bool undoOrRedo(bool redo);
    // With no steps of its own, an undo may take back the latest save of the
    // drawings into the file: the library's "Edit File" step restores the
    // file and the drawings come back into the sketch with their history.
    // False when there is no such save to take back.
    bool undoSaveIntoFile();
    // The drawings of a node as they were when they went into its file.
    struct Flattened {
        QString id;
        QList<SketchStroke> strokes;
        QList<SketchNote> notes;
        QList<Step> past;
        QList<Step> future;
        std::optional<double> version; // the file's modification time right after the write
    };
    static void rememberFlattened(const Flattened& record);
    static constexpr int flattenedKept = 8;
    // The drawings' own keys: letters pick the tools and brackets the width
    // while drawing, Escape leaves drawing mode, Ctrl+Z / Ctrl+Shift+Z /
    // Ctrl+Y undo and redo. True when the key was used.
    bool handleKey(const QKeyEvent* event);
    // Pictures whose type the picture writer encodes take drawings into
    // themselves (PDFs wait for the PDF writer).
    static bool canSaveIntoFile(const Node& node);
    // Writes the drawings into the item's file through the library's file
    // save (a kept version, an "Edit File" step); unless `force`, never over
    // a file changed on disk since the drawings began. The written marks
    // leave the drawing about 2 s after a good write. `save` tells how it went.
    void saveIntoFile(const Node& node, bool force);
    const SaveState& save() const { return m_save; }
    // What the header says of the drawings: "Saving…", "Not saved", "Saved",
    // "Unsaved", "Can’t save into …", or none when there is nothing to say.
    std::optional<QString> statusText() const;
    // Writes a copy of the file with the drawings drawn in into Downloads,
    // named "… (drawn)", never over a file there, and says how it went.
    void downloadWithDrawings(const Node& node);
    // Drops the drawings not saved and takes the file as it is now as their
    // base, so that the next save is not refused as a conflict.
    void useFileVersion(const Node& node);
    // The modification time of the file version the drawings belong to.
    const std::optional<double>& base() const { return m_base; }
    // The re-read document is in the view: the marks already in the file
    // leave the drawing 0.1 s from now instead of waiting.
    void letGoSoon();
    // Stores every live sketch and waits until every sketch file job is
    // done: before file edits write and at quit.
    static void flushAll();
    // Puts drawings back under those in the sketch file of a node no model
    // shows (a save into the file taken back).
    static void writeBack(Library& library, const QString& id, const QList<SketchStroke>& strokes,
                          const QList<SketchNote>& notes, double modified);
    static void forgetHistory(const QString& id);
    // The undo history of a closed sketch, kept for the life of the process.
    struct History {
        QList<Step> past;
        QList<Step> future;
        Step present;
    };
    static constexpr int historiesKept = 8;
    static constexpr int storeDelayMs = 400;
    static constexpr qint64 readInlineBelow = 131072;

Q_SIGNALS:
    void activeChanged();
    void revisionChanged();
    void saveChanged();
    void kitChanged();
    void textToolChanged();
    void panelChanged();
    void editingNoteChanged();
    void historyChanged();

private:
    // Every change: the pages it touched, a new revision, the store 0.4 s
    // later and the other models of the node brought level.
    void changed(std::optional<QSet<int>> pages = std::nullopt);
    // A new revision only (loads).
    void bump(std::optional<QSet<int>> pages);
    void mirrorOthers();
    void keepHistory();
    void restoreHistory();
    void adoptBase(const std::optional<double>& stored);
    // What reading a sketch file found: its drawings, or that it had none,
    // or that it was there and could not be read.
    struct Read {
        std::optional<SketchFiles::Stored> stored;
        bool unreadable = false;
    };
    static Read readFile(const QString& path);
    void takeBackgroundRead(int ticket, const QString& nodeID, const Read& read);
    std::optional<QString> sketchFile() const;
    static std::optional<QSet<int>> touchedPages(const QList<SketchStroke>& s0, const QList<SketchNote>& n0,
                                                 const QList<SketchStroke>& s1, const QList<SketchNote>& n1);
    void renewBase();
    void dropFlattened();
    // Every model loaded and not closed.
    static QList<QPointer<FileSketch>>& liveModels();
    // The file's write can no longer be redone once its drawings are back.
    static void dropRedo(UndoManager& undo);
    void restoreFlattened(const Flattened& record, double modified);
    void record(QList<SketchStroke> strokes, QList<SketchNote> notes);
    void apply(const Step& step);
    void setEditingNote(std::optional<QString> id);
    void setSave(const SaveState& state);
    // What a save into the file carries from its start to its end, when the
    // sketch that began it may show another file or be gone.
    struct SaveJob {
        Node node;
        std::optional<QString> url;
        QString mime;
        std::optional<double> base;
        bool force = false;
        QList<SketchStroke> strokes;
        QList<SketchNote> notes; // not blank
        QList<Step> past;
        QList<Step> future;
    };
    static void writeRendered(const QPointer<FileSketch>& self, const QPointer<Library>& within, const SaveJob& job,
                              const QByteArray& drawn);
    static void afterWrite(const QPointer<FileSketch>& self, Library& library, const SaveJob& job);
    static void failSave(const QPointer<FileSketch>& sketch, const Node& node, const QString& reason);
    // Takes written marks out of the sketch file of a node no model shows.
    static void releaseWrittenInStore(Library& library, const QString& id, const QSet<QUuid>& strokes,
                                      const QSet<QString>& notes, std::optional<double> base);
    static void forgetFlattened(const QString& id);
    // Whether the model shows the node (ids compare without case).
    bool shows(const QString& id) const;
    void scheduleLetGo(std::function<void()> letGo);
    void releaseWritten(const QString& nodeID, const QSet<QUuid>& strokes, const QSet<QString>& notes);

    QPointer<Library> m_library;
    std::optional<QString> m_nodeID;
    QList<SketchStroke> m_strokes;
    QList<SketchNote> m_notes;
    QList<Step> m_past;
    QList<Step> m_future;
    std::optional<QList<SketchNote>> m_noteBefore; // the notes when the note edit began
    SketchKit m_kit;
    bool m_textTool = false;
    Panel m_panel = Panel::tools;
    std::optional<QString> m_editingNote;
    std::function<void()> m_finishTyping;
    const QObject* m_typingField = nullptr;
    bool m_active = false;
    bool m_hasAnnotations = false;
    int m_revision = 0;
    SaveState m_save;
    std::optional<double> m_base;
    std::optional<QString> m_unsaveable; // why the drawings cannot go into the file
    std::function<void()> m_letGo;
    int m_letGoTicket = 0;
    std::optional<QSet<int>> m_changedPages;
    QTimer* m_pending = nullptr; // the scheduled store
    bool m_loading = false;
    int m_reading = 0; // ticket of the latest load
    // Marks already written into the file itself: left out of the sketch file.
    std::optional<std::pair<QSet<QUuid>, QSet<QString>>> m_inFile;
    // The sketch file could not be read: it stays untouched until the person draws.
    bool m_keepUnread = false;
};

} // namespace corbelia
