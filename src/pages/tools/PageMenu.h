#pragma once

#include "interface/MenuEntry.h"
#include "library/Node.h"
#include "pages/document/PageSettings.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace corbelia {

class Library;
class PageTextView;

// The options menu of one page (from the page screen's and the panes'
// "Page options" button): its typeface, copying its link or contents,
// duplicating, moving, the Trash, the three switches, the exports and the
// word count, with a search field that filters the actions. One menu at a
// time; main thread only.
class PageMenu : public QObject {
    Q_OBJECT
public:
    // What the window does for the menu (the app sets these): show a copy
    // of a page where the page was shown, the move dialog on the menu's
    // library, moving to the Trash with its toast, and the save panel of an
    // export.
    struct Window {
        std::function<void(const Node& original, const Node& copy)> showCopy;
        std::function<void(Library& library, const Node& page)> move;
        std::function<void(const Node& page)> moveToTrash;
        // The chosen file, or none when cancelled.
        std::function<std::optional<QString>(const QString& suggestedName)> chooseExportFile;
    };

    static PageMenu& shared();
    Window window;

    // Opens the menu for the page of `library` below `anchor` (window
    // coordinates), or closes it when it is open for that page already. The
    // page's title is read from that library, and a duplicate made in it.
    // `owner`, the button that opens it, names it for a reader.
    void open(Library& library, const Node& page, const QRectF& anchor, QWidget* owner = nullptr);
    std::vector<MenuEntry> entries();
    void refresh();
    void runFirstMatch();
    void setFont(PageSettings::Font font);

    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    const std::optional<QString>& copied() const { return m_copied; }
    const std::optional<Node>& node() const { return m_node; }
    std::optional<qint64> words() const { return m_words; }
    QString menuID() const;
    QString title() const;

    // The words of a page's text: text between attachments as it is, a
    // table's cells as their text, any other attachment as a space.
    static std::optional<qint64> wordCount(const PageTextView* view);
    // "1 word", "1,234 words" in the user's digit grouping.
    static QString wordsLine(qint64 words);
    static QString noResultsLine(const QString& trimmedQuery);
    // The query as matched: spaces and tabs trimmed, lower case.
    static QString matchedQuery(const QString& query);

Q_SIGNALS:
    void queryChanged();
    void copiedChanged();

private:
    struct Action {
        QString id;
        QString label;
        QString icon;
        bool danger = false;
        std::optional<bool> toggle;
        bool disabled = false;
        bool keepsOpen = false;
        std::function<void()> run;
    };
    PageMenu() = default;
    PageTextView* view() const;
    PageSettings settings() const;
    std::vector<Action> actions();
    MenuEntry row(const Action& action, const PageSettings& settings) const;
    std::optional<QString> pageJSON() const;
    std::optional<QJsonObject> document() const;
    void copy(const QString& id, const QString& text, const std::optional<QString>& fragment,
              const std::optional<QString>& html);
    void duplicate();
    void exportAs(bool markdown);
    void setCopied(const std::optional<QString>& id);

    QString m_query;
    std::optional<QString> m_copied;
    std::optional<qint64> m_words;
    std::optional<Node> m_node;
    QPointer<Library> m_library;
};

} // namespace corbelia
