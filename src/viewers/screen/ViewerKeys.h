#pragma once

#include "library/Node.h"
#include "viewers/ViewerServices.h"
#include "viewers/ZoomKeys.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QKeyEvent;
class QMouseEvent;

namespace corbelia {

class DocFind;
class EventMonitor;
class FileEdit;
class FileSketch;
class Library;
class PDFState;
class SheetPick;

// Which viewer on screen takes the keyboard, and what the viewer keys do
// there: the full-window viewer, a viewer in each pane and viewers in pages
// each register an entry while they live. One application-wide monitor sees
// key presses and left clicks before any widget while an entry exists: a
// click moves the keys to the viewer under it, and the focused viewer's
// keys (find, save, copy, zoom, Escape, the answers to the unsaved-edits
// question) act on its state. Keys it does not use, and every key while a
// menu, dialog or overlay is up, pass on unchanged. Main thread only.
class ViewerKeys final : public ViewerKeyRouter {
public:
    struct Entry {
        Node node;
        bool embedded = false;
        QPointer<FileEdit> edit;
        QPointer<FileSketch> sketch;
        PDFState* pdf = nullptr;
        DocFind* doc = nullptr;
        ZoomKeys zoom;
        SheetPick* cells = nullptr;
        // The viewer's screen: its frame in the window is measured from it.
        QPointer<QWidget> screen;
        // Shown in the main area (the canvas's place) rather than a pane.
        bool inMain = false;
        // The library whose item the screen shows; the keys act on it.
        QPointer<Library> library;
        Entry(Node node, bool embedded, FileEdit* edit, FileSketch* sketch, PDFState* pdf, DocFind* doc,
              SheetPick* cells, QWidget* screen);
        // The frame in the window's coordinates, top left origin; empty
        // until the screen is laid out in a window.
        QRectF frame() const;
    };

    static ViewerKeys& shared();
    ~ViewerKeys();

    void add(Entry* entry);
    void remove(Entry* entry);
    Entry* focused() const { return m_focused; }
    bool hasFocus() const { return m_focused != nullptr; }
    bool focusesSketch(const FileSketch* sketch) const override;
    bool showsEdit(const FileEdit* edit) const override;
    void focusFullWindow();
    // No viewer holds the keys: the canvas took the keyboard back.
    void releaseFocus();
    // The session of the newest pane viewer showing the item that is
    // editing, or none.
    FileEdit* paneEdit(const QString& nodeID) const;
    void focus(const FileEdit* edit);
    void toggleSketch();
    // Offers the application's Undo (false) or Redo (true) to the drawings of
    // the focused viewer: true when they took it. They do not while the
    // file is being edited or a note is being typed.
    bool undoSketch(bool redo);

    // The monitor's two halves; true uses the event up. Public for the
    // screen's own key handling and for tests.
    bool handleKey(QKeyEvent* event);
    void handleClick(QMouseEvent* event);
    // The viewer keys of one entry, as the monitor applies them; a screen
    // also offers the keys that reach it through its widgets.
    bool keyFor(Entry& entry, QKeyEvent* event);

private:
    ViewerKeys() = default;
    bool live(const Entry* entry) const;
    bool blocked() const;
    bool questionKey(Entry& entry, QKeyEvent* event);
    bool viewerKey(Entry& entry, QKeyEvent* event);
    void driverVerb(const QStringList& words);
    void cursorProbe(double x, double y);
    void setFocused(Entry* entry);
    void giveFocus(Entry* entry);

    QList<Entry*> m_entries;
    Entry* m_focused = nullptr;
    EventMonitor* m_monitor = nullptr;
    bool m_verb = false;
};

} // namespace corbelia
