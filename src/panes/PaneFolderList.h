#pragma once

#include "interface/MenuEntry.h"
#include "library/Node.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class QKeyEvent;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace corbelia {

class EventMonitor;
class Library;
class PaneRow;

// A folder (or the top level) listed in a pane, a hundred rows a page under
// a count line: rows open here or beside, the pane's own keys pick, open,
// rename and trash while it holds the keyboard focus, and a right-click
// opens the row's menu or, over empty space, "New page" and "New folder".
// The rows are items of the library given, which outlives the list.
class PaneFolderList : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageSize = 100;
    struct Slice {
        QList<Node> items;
        int page = 0;
        bool more = false;
    };

    PaneFolderList(Library& library, QString paneID, std::optional<QString> folderID, QWidget* parent = nullptr);
    ~PaneFolderList() override;

    Slice slice() const;
    // "Empty", "1 item", "100+ items", ...
    static QString countText(const Slice& slice);
    std::vector<MenuEntry> listMenu();
    std::vector<MenuEntry> rowMenu(const Node& node, bool copied);
    void create(NodeKind kind);
    void copyLink(const Node& node);
    void trash(const QString& id);
    bool handleKey(const QKeyEvent* event);

    void setPage(int page);
    const std::optional<QString>& picked() const { return m_picked; }
    const std::optional<QString>& renaming() const { return m_renaming; }
    const std::optional<QString>& hovered() const { return m_hovered; }
    void setHovered(const std::optional<QString>& id);
    QList<PaneRow*> rows() const;
    void rebuild();

    // Only http and https addresses open in the browser.
    static bool opensInBrowser(const QString& address);

protected:
    void contextMenuEvent(QContextMenuEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void setPicked(const std::optional<QString>& id);
    void open(const Node& node, bool beside);

    Library& m_library;
    QString m_paneID;
    std::optional<QString> m_folderID;
    int m_page = 0;
    std::optional<QString> m_hovered;
    std::optional<QString> m_picked;
    std::optional<QString> m_renaming;
    QPointer<EventMonitor> m_keys;
    QLabel* m_count;
    QScrollArea* m_scroll;
    QWidget* m_pager;
    QLabel* m_pageLabel;
    QWidget* m_previous;
    QWidget* m_next;
    bool m_rebuildQueued = false;
};

} // namespace corbelia
