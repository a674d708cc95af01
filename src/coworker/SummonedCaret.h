#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <utility>

class QTextDocument;
class QWidget;

namespace corbelia {

class PageTextView;

// Where the keyboard was as the coworker's panel came up, and where it goes
// back on close: the caret of the page line the panel was summoned from,
// kept where it was while the page changes, else the text view or field
// that had the keyboard. The coworker owns one.
//
// Main thread only. The editor and the widgets are held weakly: one that is
// gone is just not given the keyboard. The watch of the caret's text lives
// as long as this object, and ends when the caret moves to another page.
class SummonedCaret : public QObject {
    Q_OBJECT
public:
    struct Place {
        QString page;
        int location = 0; // lostCaret once an edit swallowed it
    };

    // The caret when the chord may open the coworker at it: an empty plain
    // line of an editable page.
    static std::optional<int> emptyLine(const PageTextView& view);

    const std::optional<Place>& place() const { return m_place; }
    // As the panel opens: the caret of an earlier summoning is forgotten
    // and where the keyboard is now is noted.
    void opening();
    // The panel opened at this caret of the view's page.
    void summonAt(PageTextView& view, const QString& page, int location);
    // Re-watches the text when the caret moves to another page.
    void set(const std::optional<Place>& place);
    // The keyboard goes to nobody on close: the screen shows something else.
    void forget();
    // The editor of the caret's page: the one summoned from, else the first.
    PageTextView* textView(const QString& pageID) const;
    // The remembered caret in that editor; lostCaret when there is none or
    // the editor shows another text than the one watched.
    int location(const PageTextView& view) const;
    // What would take the keyboard back now: the caret's editor, else the
    // text view or field that had it.
    const QWidget* keyboardOwner() const;
    // Gives the keyboard back on close: to the summoning caret when there is
    // one, else to the text view or field that had it.
    void giveBack();

Q_SIGNALS:
    // A caret came or went.
    void changed();

private:
    void watch();
    void noteReturnFocus();

    std::optional<Place> m_place;
    QPointer<PageTextView> m_view;
    QPointer<QTextDocument> m_text;
    QMetaObject::Connection m_watch;
    // The text view or field that had the keyboard, and a field's selection
    // (start, length).
    QPointer<QWidget> m_returnFocus;
    std::optional<std::pair<int, int>> m_returnSelection;
};

} // namespace corbelia
