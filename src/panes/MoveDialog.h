#pragma once

#include "library/Node.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QKeyEvent;
class QWidget;

namespace corbelia {

class EventMonitor;
class Library;

// The Move-to dialog's model: which items move and from which folder, the
// destinations offered (the folders beside the items, or every folder of
// the space that matches the search), the move itself and its one
// announcement (undo name and toast), which the canvas also uses after a
// drag into a folder. While it is open, the window's other handlers leave
// input to it. It lists and moves the items of the library it was opened
// on, which outlives it. Main thread only.
class MoveDialog : public QObject {
    Q_OBJECT
public:
    using Move = std::function<QStringList(const QStringList& ids, const std::optional<QString>& target)>;

    // The destinations as the card lists them: the fixed "up" and "top"
    // rows first (when offered), then at most 50 folders.
    struct Offer {
        std::optional<std::optional<QString>> up; // set when offered: its target
        bool top = false;
        std::vector<Node> folders;
        qsizetype folderCount = 0; // before the cap of 50
        QString upName;
        QString spaceName;
        qsizetype rowCount() const { return (up ? 1 : 0) + (top ? 1 : 0) + static_cast<qsizetype>(folders.size()); }
    };
    static constexpr qsizetype shownFolders = 50;

    static MoveDialog& shared();
    // Hands the canvas its way to the shared dialog and its announcement;
    // once, at start-up.
    static void registerWithCanvas();
    // A dialog of its own, for tests.
    explicit MoveDialog(Move move = {});

    const QStringList& ids() const { return m_ids; }
    const std::optional<QString>& parentID() const { return m_parentID; }
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    bool isOpen() const { return m_isOpen; }
    bool monitorInstalled() const;
    QWidget* returnFocus() const;

    void open(Library& library, const QStringList& ids, const std::optional<QString>& parentID);
    void close();
    void choose(const std::optional<QString>& target);
    std::vector<Node> foldersHere() const;
    std::vector<Node> matches(const QString& lowered) const;
    std::optional<QString> path(const Node& folder) const;
    Offer offered() const;
    // "“Budget”", "1 item", "3 items".
    QString subject() const;
    static QString spaceName(const Library& library);
    static void announce(Library& library, const QStringList& ids, const std::optional<QString>& target);
    // True when the event was used (the dialog closed on Escape).
    bool handleKey(const QKeyEvent* event);

Q_SIGNALS:
    void idsChanged();
    void parentIDChanged();
    void queryChanged();
    void isOpenChanged();
    void monitorChanged();

private:
    void setOpen(bool open);

    QPointer<Library> m_library;
    QStringList m_ids;
    std::optional<QString> m_parentID;
    QString m_query;
    QPointer<EventMonitor> m_monitor;
    QPointer<QWidget> m_returnFocus;
    Move m_move;
    bool m_isOpen = false;
};

} // namespace corbelia
