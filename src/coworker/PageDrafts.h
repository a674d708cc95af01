#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

class QScrollArea;
class QAbstractScrollArea;

namespace corbelia {

class PageTextView;

// A page the coworker is drawing into an open editor while its write streams.
// Positions and lengths count the editor's text as the editor does, each
// paragraph with its one separator.
struct Draft {
    // The page's document when the draft began, made from the editor's text,
    // and the same parsed (empty when it does not parse).
    QString before;
    QJsonObject previous;
    // True: the draft takes the page's place from `start`; false: it is
    // added at the end.
    bool replace = true;
    QPointer<PageTextView> view;
    int start = 0;
    // The blocks drawn so far, and the length of each one's drawn text.
    QJsonArray blocks;
    QList<int> lengths;
    // The editor's whole text after the last drawing: a different length
    // means someone else changed it since, and drawing stops.
    int length = 0;
};

// The live drafts of the running request, by page: each begins with the first
// whole lines of a write_page call, is redrawn from its first changed block
// on (the last block always, as more of it may come) and keeps its page's
// views locked while it lives. Main thread only; owned by the coworker.
class PageDrafts {
public:
    enum class Drawn { nothing, began, drew };
    // Draws `markdown` (whole lines so far) into the page's open editor in
    // the call's mode; "prepend" and "at_caret" are never drawn, and a call
    // without a mode draws only onto a blank page.
    Drawn draw(const QString& page, const std::optional<QString>& mode, const QString& markdown);
    // Removes the page's draft, gives its views their own lock back and has
    // its editor save; the page's document from before the draft, or none
    // when there was no draft.
    std::optional<QString> end(const QString& page);
    QStringList pages() const;
    const Draft* draft(const QString& page) const;

    // The page's live text views, in the order the open pages hold them.
    static std::vector<PageTextView*> openTextViews(const QString& page);
    // The page's open text view: the one with the keyboard, else the first.
    static PageTextView* openTextView(const QString& page);
    // Locks every open view of the page, or gives each its page's own lock.
    static void lockViews(const QString& page, bool locked);

    // Where the text's last character lies, in the content of whatever
    // scrolls the view, with that scroller; none before layout.
    struct End {
        QRectF rect;
        QAbstractScrollArea* scroller = nullptr;
        QRectF visible;
    };
    static std::optional<End> endRect(PageTextView& view);
    // Whether the end lies no more than 44 points below what shows.
    static bool isNearEnd(PageTextView& view);
    // Scrolls the end two thirds of the way down when it came within 44
    // points of the bottom edge (or below it) or within 121 of the top.
    static void keepEndInView(PageTextView& view);

private:
    std::map<QString, Draft> m_drafting;
};

} // namespace corbelia
