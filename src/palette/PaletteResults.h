#pragma once

#include "palette/Palette.h"

#include <QScrollArea>
#include <QWidget>

namespace corbelia {

class PaletteControl;

// What the results column shows with no rows: the invitation, a searching
// text that comes only after 0.4 s, or "No results" with the offers to save
// a web address or ask the coworker. Main thread.
class PaletteEmpty : public QWidget {
    Q_OBJECT
public:
    PaletteEmpty(Palette& palette, QWidget* parent = nullptr);
    // The message shown now ("Searching…" only once it shows).
    QString message() const { return m_message; }
    QList<PaletteControl*> buttons() const { return m_buttons; }
    void refresh();
    static QString invitation(const Palette& palette);
    static QString noResults(const Palette& palette);
    int heightFor(int width) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    enum class State { none, invite, searching, nothing };
    void place();
    void hear();

    Palette& m_palette;
    State m_state = State::none;
    QString m_message;
    // The words last said to readers, so that a search run again to the
    // same end (the library changed) is not heard twice.
    QString m_heard;
    bool m_searchingShown = false;
    double m_searchingAlpha = 0;
    PaletteClock::Cancel m_searchingDelay;
    QList<PaletteControl*> m_buttons;
    QString m_buttonsFor;
};

// The results column: a header per group, the rows below it, the empty
// state without rows. The selected row is kept in view when the keyboard
// moved it, the list goes back to the top for each new result list, and the
// results follow the library while the palette is open. Main thread.
class PaletteResults : public QScrollArea {
    Q_OBJECT
public:
    PaletteResults(Palette& palette, QWidget* parent = nullptr);
    // Where each group header and row sits in the list, for the scroll
    // follower and for checks.
    QRectF headerRect(const QString& groupID) const;
    QRectF rowRect(int index) const;
    int rowAt(QPointF point) const;
    PaletteEmpty* empty() const { return m_empty; }
    static double rowHeight(const Palette::Row& row);
    static void paintRow(QPainter& painter, const QRectF& rect, const Palette::Row& row, const QString& query,
                         bool selected);

    // The painted headers and rows (PaletteList.h).
    class List;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void refreshEmpty();
    void follow();

    Palette& m_palette;
    List* m_list = nullptr;
    PaletteEmpty* m_empty = nullptr;
    // Tells assistive technologies of the selected row as the list's focused
    // item wherever the selection lands on one: a new row, or the first row
    // of a new result list (a search's first answer selects its top row
    // without moving the selection's place).
    void hearSelection();

    // The row assistive technologies last heard as focused, and the result
    // list it was heard in: a later stage of the same query that keeps it
    // selected at another place does not read it again.
    QString m_heardRow;
    QString m_heardText;
    int m_heardTurn = -1;
};

} // namespace corbelia
