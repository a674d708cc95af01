#pragma once

#include "library/Node.h"
#include "library/SaveState.h"
#include "sketch/SketchModel.h"

#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

namespace corbelia {

// The drawing model of one file or picture: whether drawing mode is on, the
// strokes and notes in drawing order, the revision the ink views follow, and
// writing the marks into the file itself. Sketch files, undo and the toolbar
// come with the sketching tools; until then the marks live as long as the
// model. Main thread only; drawings are rendered on the thread pool.
class FileSketch : public QObject {
    Q_OBJECT
public:
    FileSketch() = default;
    static FileSketch& shared();

    // PDFs and pictures can be drawn on.
    static bool canSketch(const Node& node);

    const std::optional<QString>& nodeID() const { return m_nodeID; }
    bool active() const { return m_active; }
    bool hasAnnotations() const { return m_hasAnnotations; }
    int revision() const { return m_revision; }
    const QList<SketchStroke>& strokes() const { return m_strokes; }
    const QList<SketchNote>& notes() const { return m_notes; }

    void load(const Node& node);
    void close();
    void setActive(bool active);
    void toggleActive() { setActive(!m_active); }
    // Leaves drawing mode (finishing a note being typed).
    void endTextEditing() { setActive(false); }

    void add(const SketchStroke& stroke);
    // Records new strokes and notes (none keeps what is there).
    void commit(std::optional<QList<SketchStroke>> strokes, std::optional<QList<SketchNote>> notes);
    // Empties the drawing.
    void clear();
    // Takes out exactly these marks, leaving any drawn since they were read:
    // how marks that went into the picture itself leave the sketch.
    void removeMarks(const QSet<QUuid>& strokes, const QSet<QString>& notes);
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
    // Hands every live sketch's pending changes to its store and waits for
    // them; before quitting. Nothing is pending while sketches hold no ink.
    static void flushAll() {}

Q_SIGNALS:
    void activeChanged();
    void revisionChanged();
    void saveChanged();

private:
    void changed();
    void setSave(const SaveState& state);
    void saveRendered(const Node& node, const std::optional<QString>& url, std::optional<double> base, bool force,
                      const QByteArray& drawn, const QSet<QUuid>& strokes, const QSet<QString>& notes);
    void scheduleLetGo(std::function<void()> letGo);
    void releaseWritten(const QString& nodeID, const QSet<QUuid>& strokes, const QSet<QString>& notes);

    std::optional<QString> m_nodeID;
    QList<SketchStroke> m_strokes;
    QList<SketchNote> m_notes;
    bool m_active = false;
    bool m_hasAnnotations = false;
    int m_revision = 0;
    SaveState m_save;
    std::optional<double> m_base;
    std::optional<QString> m_unsaveable; // why the drawings cannot go into the file
    std::function<void()> m_letGo;
    int m_letGoTicket = 0;
};

} // namespace corbelia
