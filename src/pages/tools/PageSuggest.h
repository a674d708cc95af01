#pragma once

#include "library/Node.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

#include <QTextEdit>
class QWidget;
class QMouseEvent;

namespace corbelia {

class EventMonitor;
class SuggestHost;

// The one slash-command and mention popover of the process. It serves at
// most one text view at a time (its owner, held weakly), which pushes the
// list, the query key and the place of the typed trigger character; the
// popover places itself beside that character in the owner's window, keeps
// a highlighted entry, and reports a pick or a dismissal through the
// owner's callbacks. It never takes the keyboard focus. Main thread only.
class PageSuggest : public QObject {
public:
    enum class Kind { mention, slash };
    struct Row {
        QString id;
        QString icon;
        QString title;
        std::optional<QString> hint;
        bool operator==(const Row&) const = default;
    };

    static PageSuggest& shared();

    bool isShowing(Kind kind, const QTextEdit* owner) const;
    void showMentions(const QList<Node>& nodes, bool searching, const QString& key, QTextEdit* owner, int location,
                      std::function<void(const Node&)> pick, std::function<void()> dismissed);
    void showSlash(const QList<Row>& rows, const QString& key, QTextEdit* owner, int location,
                   std::function<void(const Row&)> pick, std::function<void()> dismissed);
    bool hasChoices() const;
    void moveHighlight(int step);
    void choose();
    // Dismisses and tells the owner.
    void cancel();
    // Hides and forgets owner, lists and callbacks; tells no one.
    void dismiss();
    // Whether a window point lies on the visible popover in that window.
    bool contains(QPoint windowPoint, const QWidget* window) const;
    // Whether a widget is the popover's host or inside it.
    bool owns(const QObject* responder) const;

    Kind kind() const { return m_kind; }
    const QList<Node>& nodes() const { return m_nodes; }
    const QList<Row>& rows() const { return m_rows; }
    bool searching() const { return m_searching; }
    int highlight() const { return m_highlight; }
    const QString& key() const { return m_key; }
    QTextEdit* owner() const { return m_owner; }
    int location() const { return m_location; }
    SuggestHost* host() const;
    std::optional<bool> above() const { return m_above; }

    // The title of a listed item's folder (set by the owners, who know the
    // library); no folder column without it.
    std::function<std::optional<QString>(const Node&)> parentTitle;

    // From the lists: the pointer moved onto a row, or a row was clicked.
    void hoverRow(int index);
    void clickRow(int index);

    // The list heights the placement estimates before measuring.
    static constexpr double mentionRowHeight = 39.6;
    static constexpr double mentionChrome = 17.6;
    static constexpr double slashRowHeight = 35.2;
    static constexpr double slashChrome = 44;

protected:
    // The owner's window resizing moves the popover with its trigger.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PageSuggest() = default;
    void attach(Kind kind, QTextEdit* owner, int location, const QString& key, std::function<void()> dismissed);
    void installWatchers();
    void refresh();
    void reposition();
    void place(const QRectF& caret);
    std::optional<QRectF> caretRect() const;
    void announceHighlight();
    int count() const { return m_kind == Kind::mention ? int(m_nodes.size()) : int(m_rows.size()); }

    Kind m_kind = Kind::mention;
    QList<Node> m_nodes;
    QList<Row> m_rows;
    bool m_searching = false;
    int m_highlight = 0;
    QString m_key;
    QPointer<QTextEdit> m_owner;
    int m_location = 0;
    std::function<void(const Node&)> m_onPickNode;
    std::function<void(const Row&)> m_onPickRow;
    std::function<void()> m_onDismiss;
    QPointer<SuggestHost> m_host;
    QPointer<EventMonitor> m_mouse;
    QList<QMetaObject::Connection> m_observers;
    QPointer<QWidget> m_window; // watched for resizes
    QSize m_size;
    std::optional<bool> m_above;
};

} // namespace corbelia
