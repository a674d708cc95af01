#pragma once

#include "pages/document/PageFindText.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>
#include <vector>

class QTextEdit;

namespace corbelia {

class LiveTableView;
class PageTextView;

// Find in page: one model for the process, bound while open to one page
// text view (and the page column that shows it). It lists the matches of
// the phrase, paints them without touching the text (so nothing is edited,
// undone or saved), steps through them with wrap-around, scrolls the
// current one into view, and searches again shortly after every edit.
// Main thread only.
class PageFind : public QObject {
    Q_OBJECT
public:
    // A match in page text (`text`), or in a table cell (`grid` and the
    // cell's slot), the range in that text or cell.
    struct Match {
        QPointer<QTextEdit> text;
        int start = 0;
        int length = 0;
        qint64 order = 0;
        QPointer<LiveTableView> grid;
        int slot = -1;
    };

    static PageFind& shared();

    bool isOpen() const { return m_open; }
    const std::optional<QString>& column() const { return m_column; }
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    int count() const { return m_count; }
    int current() const { return m_current; }
    int focusTurn() const { return m_focusTurn; }
    PageTextView* view() const;
    const std::vector<Match>& matches() const { return m_matches; }
    bool searchPending() const { return m_again.isActive(); }

    void open(PageTextView* view);
    void close(bool restoringFocus);
    void step(int delta);
    void search(bool scrolls);
    // A search after `afterMs`, replacing a pending one; only for the bound view.
    void searchAgain(PageTextView* view, bool scrolls, int afterMs);
    // Redraws a text view after its highlights changed.
    static void refresh(QTextEdit* view);

    static QColor matchColour() { return QColor::fromRgbF(1.0f, 0.87f, 0.2f, 0.5f); }
    static QColor currentColour() { return QColor::fromRgbF(1.0f, 0.6f, 0.2f, 0.72f); }
    static constexpr int selectionLimit = 200;

Q_SIGNALS:
    void changed();

private:
    PageFind();
    void clearHighlights();
    void highlightAll();
    void paint(QTextEdit* view);
    void scrollToCurrent();
    void setCount(int count, int current);

    bool m_open = false;
    std::optional<QString> m_column;
    QString m_query;
    int m_count = 0;
    int m_current = 0;
    int m_focusTurn = 0;
    QPointer<PageTextView> m_view;
    std::vector<Match> m_matches;
    std::vector<QPointer<QTextEdit>> m_lit;
    std::vector<QPointer<LiveTableView>> m_litGrids;
    QTimer m_again;
    bool m_againScrolls = false;
};

} // namespace corbelia
