#pragma once

#include "library/Node.h"
#include "pages/document/OutlineProgress.h"
#include "pages/document/PageHeading.h"
#include "pages/document/PagePrepared.h"
#include "pages/document/PageSettings.h"
#include "pages/screen/PageTitleField.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace corbelia {

class Library;
class PageCoverBand;
class PageEditorView;
class PageFindBar;
class PageIconRow;
class PageOutline;
class PageTextView;

// The scrolling column in which one page is read and edited: from the top,
// the page's cover band (when it has one), its icon row, its title, a thin
// click strip and the page text, on a reading column of its own width, with
// edge fades over it and the outline of its headings at its right edge. The
// full-window page screen and the pane strip both build it. The column owns
// what its pieces share: the title and its hand-off to the text, the
// headings and the scroll position they are read against. The page and the
// items its text names are read from and written to the library given,
// which outlives the column. The page is read off the main thread; the
// text's slot stays empty until it has been.
class PageColumn : public QWidget {
    Q_OBJECT
public:
    struct Options {
        Node node;
        bool focusTitleIfEmpty = false;
        double findTop = 13.2;
        QColor veil = Qt::white;
        double veilHeight = 22;
        std::function<void()> onReady;
    };
    PageColumn(Library& library, Options options, QWidget* parent = nullptr);
    ~PageColumn() override;

    const Options& options() const { return m_options; }
    Library& library() const { return m_library; }
    PageTitleField* titleField() const { return m_title; }
    PageTextView* editor() const;
    PageOutline* outline() const { return m_outline; }
    OutlineProgress& progress() { return m_progress; }
    PageSettings settings() const;
    // The column's own id: find in page shows its bar in the column it was opened in.
    const QString& columnID() const { return m_columnID; }
    // The find bar, while find in page is open in this column.
    PageFindBar* findBar() const { return m_findBar; }

    // The reading column inside a column `width` wide: its left edge and
    // width, and the paddings that place it.
    struct Frame {
        double x = 0;
        double width = 0;
        double leading = 0;
        double trailing = 0;
        double top = 0;
        bool operator==(const Frame&) const = default;
    };
    static Frame readingFrame(double width, bool fullWidth, bool hasCover);
    // The height of the strip that drags the window once the header has
    // scrolled away.
    static double dragStripHeight(double veilHeight);
    // Room kept free for the outline in narrow columns: 0 to 31.
    static double outlineRoom(double width);
    // The title as the field shows it: the placeholder name shows empty.
    static QString shownTitle(const QString& stored);

    // Writes the title to the library (trimmed; blank is stored as the
    // placeholder name); never on a locked page.
    void commitTitle();
    // Shows a title changed elsewhere, unless the field is being typed in.
    void followStoredTitle(const QString& stored);
    // Scrolls so that heading `index` sits just under the top fade, and keeps
    // it marked as read until the user scrolls.
    void scrollToHeading(int index);
    // Changes the page's cover for every open view of it; none removes it.
    void setCover(const std::optional<QString>& cover);
    // Removes the cover with an Undo toast, offered while the page is open
    // and has no cover again.
    void removeCover();
    // Clears the page's lock for every open view of it.
    void unlock();

    int activeHeading() const;
    const QList<PageHeading>& headings() const { return m_headings; }
    double editorTop() const { return m_editorTop; }
    // The page is still being read: the editor's slot is empty.
    bool preparing() const { return m_preparing; }
    // The page did not read or holds too much: it shows empty and
    // read-only under a sentence that says so, and nothing is written.
    bool troubled() const;
    bool moreBelow() const { return m_moreBelow; }
    double veiled() const { return m_veiled; }

Q_SIGNALS:
    void scrolled();
    // The page's settings changed and the column shows them.
    void settingsShown();

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Content;
    class Fade;
    void startLoad();
    void loaded(const std::optional<PagePrepared>& prepared);
    void layoutContent();
    void scrollChanged();
    void settingsChanged();
    void changeSettings(const PageSettings& next);
    void submitTitle();
    void enterText();
    void exitEditorTop();
    void followCaret();
    void updateFindBar();
    std::vector<double> headingTops() const;

    Library& m_library;
    Options m_options;
    QScrollArea* m_scroll;
    Content* m_content;
    PageCoverBand* m_band = nullptr;
    PageIconRow* m_iconRow;
    PageTitleField* m_title;
    QWidget* m_gap;
    std::unique_ptr<PageEditorView> m_host;
    QPointer<PageTextView> m_editor;
    PageOutline* m_outline;
    Fade* m_topFade;
    Fade* m_bottomFade;
    QWidget* m_dragStrip;
    QPointer<QVariantAnimation> m_glide;
    OutlineProgress m_progress;
    QList<PageHeading> m_headings;
    PageSettings m_settings;
    // The text's height as the editor reports it; until then the screen's.
    double m_editorHeight = 400;
    double m_editorTop = 0;
    std::optional<int> m_pinned;
    int m_active = -1;
    bool m_headerShown = true;
    bool m_moreBelow = false;
    double m_veiled = 0;
    bool m_layingOut = false;
    bool m_programmaticScroll = false;
    QTimer m_pause;
    std::optional<QString> m_coverToast;
    QString m_columnID;
    PageFindBar* m_findBar = nullptr;
    bool m_preparing = true;
    QLabel* m_troubleNote = nullptr;
};

} // namespace corbelia
