#pragma once

#include "interface/MarkedText.h"
#include "library/Node.h"
#include "trash/TrashForever.h"
#include "trash/TrashList.h"
#include "trash/TrashSelection.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace corbelia {

class CanvasModel;
class GlassField;
class GlassSecondaryButton;
class Library;
class TrashChrome;
class TrashDetail;
class TrashRow;

// The screen of the library's trash: every deleted item newest first, found
// by title, fifty to a page; a selection shown in the detail card beside the
// list; putting items back with a toast that shows them on their canvas, and
// deleting them for good, or emptying the trash, after the question of the
// delete-for-good dialog. The window shows it while the canvas model's
// `showTrash` is set. Main thread.
class TrashScreen : public QWidget {
    Q_OBJECT
public:
    TrashScreen(Library& library, CanvasModel& model, QWidget* parent = nullptr);
    ~TrashScreen() override;

    // What the window lets the screen know of the layers above it.
    struct Hooks {
        // Something in front owns the keyboard (palette, coworker, a sheet).
        std::function<bool()> keysHeldElsewhere;
        // Back in the window's history; false when there was nowhere to go.
        std::function<bool()> goBack;
    };
    void setHooks(Hooks hooks);

    // State, as the screen shows it.
    const QString& applied() const { return m_applied; }
    int page() const { return m_page; }
    const TrashSelection& selection() const { return m_selection; }
    QList<Node> shown();
    QList<Node> everything();
    int currentPage();
    QList<Node> rows();
    QString countsText() const;
    QStringList rowTitles() const;
    TrashDetail* detail() const { return m_detail; }
    QLineEdit* searchField() const { return m_search; }

    // The actions of the rows, the detail card, the menu and the keys.
    void pick(const Node& node, Qt::KeyboardModifiers modifiers);
    bool restore(const QList<Node>& nodes);
    void askForever(const TrashForeverAsk& question);
    void emptyTrash() { askForever(TrashForeverAsk::everything()); }
    void deleteForever(const TrashForeverAsk& question);
    void setPage(int page);
    // Runs the key as the screen's key monitor does; true when it took it.
    bool handleKey(QKeyEvent* event);
    // The restored items' "Show": their folder's canvas, them selected, the
    // camera gliding to the first. Holds no screen, so it works after it closed.
    static void showRestored(Library& library, CanvasModel* model, const Node& item, const QStringList& restored);
    static QString restoredTitle(const QList<Node>& given, const QStringList& restored);
    static QString restoreMenuTitle(int count);
    static QString foreverMenuTitle(int count);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void refresh();
    void refreshSelection();
    void searchChanged(const QString& text);
    void pageChanged();
    void moveTo(qsizetype index);
    void placeCard();
    void openMenu(const Node& node, QPoint at);
    bool keysAllowed(QKeyEvent* event) const;
    void startKeys();
    void stopKeys();

    Library& m_library;
    QPointer<CanvasModel> m_model;
    Hooks m_hooks;
    QString m_applied;
    int m_page = 0;
    TrashSelection m_selection;
    TrashList m_list;
    bool m_keys = false;
    // Whether the delete-for-good question being answered held the keyboard.
    bool m_questionHadKeys = false;
    MarkedText m_marked;

    TrashChrome* m_chrome = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QLabel* m_title = nullptr;
    GlassSecondaryButton* m_empty = nullptr;
    QLabel* m_counts = nullptr;
    QLineEdit* m_search = nullptr;
    GlassField* m_searchField = nullptr;
    QWidget* m_clear = nullptr;
    QWidget* m_emptyBox = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyLine = nullptr;
    QWidget* m_listRow = nullptr;
    QWidget* m_rowsColumn = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QWidget* m_detailSlot = nullptr;
    TrashDetail* m_detail = nullptr;
    QWidget* m_pager = nullptr;
    QWidget* m_previous = nullptr;
    QWidget* m_next = nullptr;
    QList<TrashRow*> m_rows;
    // The detail card in the content column, where its shadow is cast.
    QRectF m_cardShadow;
};

} // namespace corbelia
