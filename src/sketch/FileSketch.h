#pragma once

#include "library/Node.h"

#include <QObject>
#include <optional>

namespace corbelia {

// The drawing model of one file as the viewer sees it: whether drawing mode
// is on, whether drawings exist, and the revision the page overlays follow.
// The ink itself (strokes, notes, saving into the file) comes with the
// sketching tools; until then a file has no drawings and drawing mode stays
// off. Main thread only.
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

    void load(const Node& node);
    void close();
    void setActive(bool active);
    void toggleActive() { setActive(!m_active); }
    // The re-read document is in the view: drop what was held for the old one.
    void letGoSoon() {}
    // Hands every live sketch's pending changes to its store and waits for
    // them; before quitting. Nothing is pending while sketches hold no ink.
    static void flushAll() {}

Q_SIGNALS:
    void activeChanged();
    void revisionChanged();

private:
    std::optional<QString> m_nodeID;
    bool m_active = false;
    bool m_hasAnnotations = false;
    int m_revision = 0;
};

} // namespace corbelia
