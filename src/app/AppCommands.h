#pragma once

#include "library/NodeKind.h"

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QMenuBar;

namespace corbelia {

class RootView;

// The menu bar's commands: the application menu's updates, onboarding and
// usage items, the File menu's new items, uploads, search and library
// switching, the View menu's history, zoom, clean-up, dots, references and
// trash, Undo and Redo with live titles, and the Help menu. Main thread.
class AppCommands : public QObject {
    Q_OBJECT
public:
    AppCommands(QMenuBar* bar, RootView* root);
    // Fills the window's menu bar with the commands and places it in the
    // window's top strip, as the application shows its window. The
    // commands live as long as the bar.
    static AppCommands* install(QMenuBar* bar, RootView* window);

    // Rebuilds titles, keys and enabling from the current state.
    void rebuild();
    QString undoTitle(bool redo) const;
    QAction* action(const QString& title) const;
    QMenu* menu(const QString& title) const;

    static void newItem(NodeKind kind);
    static void upload(bool folders);
    static void addWebsite();
    static void runNavigation(bool back);
    static void zoomCommand(const QString& key);

private:
    QAction* add(QMenu* menu, const QString& title, std::function<void()> run);
    void build();
    bool canvasShown() const;

    QMenuBar* m_bar;
    QPointer<RootView> m_root;
    QMenu* m_app = nullptr;
    QMenu* m_file = nullptr;
    QMenu* m_edit = nullptr;
    QMenu* m_view = nullptr;
    QMenu* m_help = nullptr;
    QAction* m_updates = nullptr;
    QAction* m_earlyBuilds = nullptr;
    QAction* m_shareUsage = nullptr;
    QAction* m_newPage = nullptr;
    QAction* m_newFolder = nullptr;
    QAction* m_search = nullptr;
    QAction* m_backToDefault = nullptr;
    QAction* m_back = nullptr;
    QAction* m_forward = nullptr;
    QAction* m_fit = nullptr;
    QAction* m_cleanUp = nullptr;
    QAction* m_showDots = nullptr;
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
};

} // namespace corbelia
