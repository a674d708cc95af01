#pragma once

#include "library/Provided.h"

#include <QString>
#include <optional>

class QWidget;

namespace corbelia {

class FileEdit;
class FileSketch;
class Library;
struct Node;

// The screen record of the pages being read, which the application keeps for
// the coworker's screen context: the 1-based page of an item. Without a
// provider nothing is recorded and a viewer opens where it is asked to. Main
// thread.
class ReadingRecord {
public:
    virtual ~ReadingRecord() = default;
    virtual std::optional<int> recordedPage(const QString& id) = 0;
    virtual void recordPage(const QString& id, int page) = 0;

    static ReadingRecord* current() { return Provided<ReadingRecord>::get(); }
    // Records through the provider, when there is one.
    static void record(const QString& id, int page)
    {
        if (ReadingRecord* record = current()) record->recordPage(id, page);
    }
};

// The window around the viewer, which the application provides: one step back
// in the navigation history, memory relief after a large document, whether
// one of its sheets is up and whether any of its overlays is (the palette,
// the coworker, a sheet, the move and link dialogs; they take the keys).
// Without a provider there is no history to go back in, no relief, and no
// sheet or overlay. Main thread.
class ViewerWindow {
public:
    virtual ~ViewerWindow() = default;
    // False when it could not go back.
    virtual bool navigateBack() = 0;
    // Returns the memory a large document held to the system a while later.
    virtual void scheduleMemoryRelief() = 0;
    virtual bool sheetShown() = 0;
    virtual bool overlayShown() = 0;

    static ViewerWindow* current() { return Provided<ViewerWindow>::get(); }
};

// The details panel of an item (the title and notes of a file card), which
// the panes provide, with a facts section under `heading` holding `facts`;
// the item is the given library's. Without a provider the viewer shows the
// facts alone. Main thread.
class ItemDetailsPanel {
public:
    virtual ~ItemDetailsPanel() = default;
    virtual QWidget* make(Library& library, const Node& node, const QString& heading, QWidget* facts,
                          QWidget* parent) = 0;

    static ItemDetailsPanel* current() { return Provided<ItemDetailsPanel>::get(); }
};

// Lets the current canvas take the keyboard back when the viewer closes,
// which the application provides: the page text view that had the keys
// before a file opened over the page gets them again. Without a provider
// the keys stay where they are. Main thread.
class CanvasKeysBack {
public:
    virtual ~CanvasKeysBack() = default;
    virtual void returnKeys() = 0;

    static CanvasKeysBack* current() { return Provided<CanvasKeysBack>::get(); }
};

// The viewer key router as the views below the viewer screen ask it: whether
// an edit is shown by a live viewer with room on screen, and whether the
// viewer of a sketch holds the keys. The router provides it once it is made;
// before that no viewer is registered, so neither holds. Main thread.
class ViewerKeyRouter {
public:
    virtual ~ViewerKeyRouter() = default;
    virtual bool showsEdit(const FileEdit* edit) const = 0;
    virtual bool focusesSketch(const FileSketch* sketch) const = 0;

    static ViewerKeyRouter* current() { return Provided<ViewerKeyRouter>::get(); }
};

} // namespace corbelia
