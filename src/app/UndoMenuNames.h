#pragma once

#include "canvas/cards/Fans.h"
#include "library/Node.h"

#include <QHash>
#include <QObject>
#include <QStringList>

namespace corbelia {

class CanvasModel;
class UndoManager;

// Keeps the Edit menu's Undo and Redo titles fresh: a revision raised at
// every change that can alter them, and the titles last shown. Main thread.
class UndoMenuNames : public QObject {
    Q_OBJECT
public:
    struct Target {
        UndoManager* manager = nullptr;
        bool libraryStep = false;
    };

    static UndoMenuNames& shared();

    void start();
    bool watching() const { return m_watching; }
    int revision() const { return m_revision; }
    const QStringList& shown() const { return m_shown; }
    // The user opened the menu bar.
    void noteMenuOpened();
    // The menu bar's titles; new ones refresh the Edit menu next turn.
    void noteTitles(const QStringList& titles);
    void refreshEditMenu();
    // Which history Undo (or Redo) acts on now.
    static Target target(bool redo);

Q_SIGNALS:
    void revisionChanged();
    void editMenuNeedsUpdate();

private:
    UndoMenuNames() = default;
    void raise();

    int m_revision = 0;
    QStringList m_shown;
    bool m_watching = false;
};

// Undo or Redo for the whole window.
void performUndo(bool redo);
// The toast of a library step that changed things out of sight; false when
// the step was in view and showed none.
bool announceLibraryStep(const QString& name, bool redo, const QHash<QString, Node>& nodesBefore,
                         const QList<Fans::Fan>& fansBefore, CanvasModel& canvas);
// Says what an Undo or Redo of a trash did, in the words of the trash
// toast's own Undo, from the nodes as they were before it.
void announceTrashStep(bool redo, const QHash<QString, Node>& nodesBefore);
// The toast's "Show": takes the window to the step's items.
void revealStepItems(const QStringList& ids, CanvasModel& canvas);

} // namespace corbelia
