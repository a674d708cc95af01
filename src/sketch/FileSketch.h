#pragma once

#include "library/Node.h"
#include "sketch/SketchModel.h"

#include <QObject>
#include <QSet>
#include <optional>

namespace corbelia {

// The drawing model of one file or picture: whether drawing mode is on, the
// strokes and notes in drawing order, and the revision the ink views follow.
// Sketch files, undo and the toolbar come with the sketching tools; until
// then the marks live as long as the model. Main thread only.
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
    // The re-read document is in the view: drop what was held for the old one.
    void letGoSoon() {}
    // Hands every live sketch's pending changes to its store and waits for
    // them; before quitting. Nothing is pending while sketches hold no ink.
    static void flushAll() {}

Q_SIGNALS:
    void activeChanged();
    void revisionChanged();

private:
    void changed();

    std::optional<QString> m_nodeID;
    QList<SketchStroke> m_strokes;
    QList<SketchNote> m_notes;
    bool m_active = false;
    bool m_hasAnnotations = false;
    int m_revision = 0;
};

} // namespace corbelia
