/*
 * Stacks a page's cover band, icon row, title and text in one scroll area and keeps them in step
 * with the library, the page's settings and the scroll position. The constructor builds the
 * widgets, startLoad has the page read on a worker, and loaded hands the result to the editor;
 * until then changeSettings refuses changes. A settings change goes into the editor's document and
 * comes back through settingsChanged, which updates the widgets and calls layoutContent, then
 * scrollChanged. That order matters, because layoutContent sets m_editorTop, the offset that turns
 * the editor's heading positions into scroll positions. Title edits stay in the field until
 * commitTitle writes them.
 */
#include "pages/screen/PageColumn.h"

#include "interface/Toasts.h"
#include "interface/LateFocus.h"
#include "pages/editor/PageChips.h"
#include "library/Library.h"
#include "pages/document/PageCover.h"
#include "pages/screen/PageCoverBand.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/editor/PageEditorStore.h"
#include "pages/editor/PageEditorView.h"
#include "pages/document/OpenPages.h"
#include "pages/tools/PageFind.h"
#include "pages/tools/PageFindBar.h"
#include "pages/screen/PageMarginDrop.h"
#include "pages/screen/PageIconRow.h"
#include "pages/tools/PageOutline.h"
#include "pages/editor/PageTextView.h"
#include "pages/screen/PageTitleField.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageTrouble.h"
#include "pages/document/CoverStore.h"
#include "interface/Motion.h"
#include "interface/TransitionPlayer.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QFutureWatcher>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QUuid>
#include <QVariantAnimation>
#include <QWindow>
#include <cmath>

namespace corbelia {

namespace {

constexpr double iconRowHeight = 61.6;
constexpr double titleTop = 13.2;
constexpr double gapHeight = 17.6;
constexpr double editorOverhang = 61.6;

// The variable is looked up once, on the first call; setting it later in the run has no effect.
bool driverLogging()
{
    static const bool on = qEnvironmentVariableIsSet("CORBELIA_DRIVER");
    return on;
}

// The page's name for assistive technologies: its title, or the name an
// untitled item goes by.
QString pageName(const QString& stored)
{
    return stored.isEmpty() ? QStringLiteral("Corbelia") : stored;
}

} // namespace

// The column's content, in whose coordinates heading tops are measured.
class PageColumn::Content : public QWidget {
public:
    using QWidget::QWidget;
};

// An edge fade in the colour of the surface the column scrolls under.
class PageColumn::Fade : public QWidget {
public:
    Fade(QColor color, bool top, QWidget* parent)
        : QWidget(parent)
        , m_color(std::move(color))
        , m_top(top)
    {
        // The fades lie over the scroll area, so clicks and wheel turns have to pass through them
        // to the page.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setStrength(double strength)
    {
        // A glide still running would overwrite the new strength on its next frame.
        if (m_glide) m_glide->stop();
        paintAt(strength);
    }
    // Eases out from what is drawn now to `strength` over `seconds`.
    void glideTo(double strength, double seconds)
    {
        if (!m_glide) {
            m_glide = new QVariantAnimation(this);
            m_glide->setEasingCurve(timingCurve(0, 0, 0.58, 1));
            connect(m_glide, &QVariantAnimation::valueChanged, this,
                    [this](const QVariant& v) { paintAt(v.toDouble()); });
        }
        // Stopping first leaves m_strength at the value last painted, so a glide reversed halfway
        // starts from there without a jump.
        m_glide->stop();
        if (seconds <= 0) {
            paintAt(strength);
            return;
        }
        m_glide->setStartValue(m_strength);
        m_glide->setEndValue(strength);
        m_glide->setDuration(std::max(1, int(std::lround(seconds * 1000))));
        m_glide->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_strength <= 0) return;
        QPainter p(this);
        p.setOpacity(m_strength);
        QLinearGradient fade(0, 0, 0, height());
        auto at = [this](double opacity) {
            QColor c = m_color;
            c.setAlphaF(float(opacity));
            return c;
        };
        // The top fade is solid for its first 45% and clear at its lower edge: 22 high, it covers
        // fully down to 9.9. The bottom fade runs the other way, from clear to solid.
        if (m_top) {
            fade.setColorAt(0, at(1));
            fade.setColorAt(0.45, at(1));
            fade.setColorAt(0.7, at(0.6));
            fade.setColorAt(0.87, at(0.2));
            fade.setColorAt(1, at(0));
        } else {
            fade.setColorAt(0, at(0));
            fade.setColorAt(0.7, at(0.75));
            fade.setColorAt(1, at(1));
        }
        p.fillRect(rect(), fade);
    }

private:
    void paintAt(double strength)
    {
        // scrollChanged sets the top fade on every scroll step; an unchanged strength costs no
        // repaint.
        if (std::abs(strength - m_strength) < 1e-9) return;
        m_strength = strength;
        update();
    }
    QColor m_color;
    bool m_top;
    // Starts fully drawn, which is why the constructor sets the bottom fade to 0 itself.
    double m_strength = 1;
    QVariantAnimation* m_glide = nullptr;
};

// Centres the text together with its two paddings, not the text alone. At width 1200, not full
// width, the paddings are 70.4 and 44 and the text is capped at 699.6, so the box is 814 and x =
// 193 + 70.4 = 263.4. In full width at 1200 there is no cap: both paddings are 105.6, the text is
// 988.8 wide and x is 105.6. The text's width never goes below 0, however narrow the column.
PageColumn::Frame PageColumn::readingFrame(double width, bool fullWidth, bool hasCover)
{
    const bool wide = width >= 990;
    Frame f;
    f.leading = fullWidth && wide ? 105.6 : 70.4;
    f.trailing = fullWidth ? (wide ? 105.6 : 74.8) : outlineRoom(width) + 44;
    f.top = hasCover ? 26.4 : 96.8;
    const double most = fullWidth ? std::numeric_limits<double>::infinity() : 699.6;
    f.width = std::max(0.0, std::min(most, width - f.leading - f.trailing));
    const double box = f.width + f.leading + f.trailing;
    f.x = (width - box) / 2 + f.leading;
    return f;
}

// For a low veil this is the part the top fade paints solid, 45% of its height: 22 gives 9.9.
// Above 57.2 the strip stays at 57.2.
double PageColumn::dragStripHeight(double veilHeight)
{
    return veilHeight > 57.2 ? 57.2 : 0.45 * veilHeight;
}

// Below 875.6 the room grows by one for each pixel the column loses, up to 31, which holds the
// margin right of the text near 75. At 850 the room is 26 and the trailing padding 70; the box is
// 840, centring adds 5, and 5 + 70 = 75.
double PageColumn::outlineRoom(double width)
{
    if (width > 875.6) return 0;
    return std::round(std::min(875.6 - width, 30.8));
}

// The counterpart of commitTitle, which stores a blank field under this same name; the two
// literals have to stay equal.
QString PageColumn::shownTitle(const QString& stored)
{
    return stored == QLatin1String("Corbelia") ? QString() : stored;
}

PageColumn::PageColumn(Library& library, Options options, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("PageColumn"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("PageColumnScroll"));
    // The page scrolls under the wheel and the text's caret: no Tab stop.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With resizing off, the scroll area leaves the content's size alone; layoutContent has to set
    // it.
    m_scroll->setWidgetResizable(false);
    QPalette ground = m_scroll->palette();
    ground.setColor(QPalette::Window, m_options.veil);
    m_scroll->viewport()->setPalette(ground);
    m_scroll->viewport()->setAutoFillBackground(true);
    m_content = new Content;
    m_content->setObjectName(QStringLiteral("PageColumnContent"));
    m_scroll->setWidget(m_content);

    m_iconRow = new PageIconRow(m_library, m_options.node, m_content);
    m_title = new PageTitleField(m_content);
    m_title->setText(shownTitle(m_options.node.title));
    m_gap = new QWidget(m_content);
    m_gap->setObjectName(QStringLiteral("PageGapClick"));
    m_gap->setCursor(Qt::IBeamCursor);
    // These three report to eventFilter: the gap for its clicks, the icon row and the title for
    // the pointer entering and leaving.
    m_gap->installEventFilter(this);
    m_iconRow->installEventFilter(this);
    m_title->installEventFilter(this);

    // Until the editor measures its text, it is as tall as the screen shows.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_editorHeight = std::max(double(screen->availableGeometry().height()), 400.0);
    else
        m_editorHeight = 900;
    PageEditorView::Options editor;
    editor.pageID = m_options.node.id;
    QPointer<PageColumn> self(this);
    editor.height = [self](double height) {
        if (!self) return;
        self->m_editorHeight = height;
        self->layoutContent();
    };
    editor.onHeadings = [self](const QList<PageHeading>& headings) {
        // An unchanged list stops here, so edits that move no heading do not rebuild the outline.
        if (!self || self->m_headings == headings) return;
        self->m_headings = headings;
        self->m_progress.update(outlineProgress(self->headingTops(), self->m_scroll->verticalScrollBar()->value(),
                                                self->m_scroll->viewport()->height(), self->m_content->height()));
        self->scrollChanged();
    };
    editor.onExitTop = [self] {
        if (self) self->exitEditorTop();
    };
    // At most one of the two asks for the focus: the text when the page has a title, the title
    // field itself (below) when it is empty.
    editor.focusIfEmpty = m_options.focusTitleIfEmpty && !m_title->text().isEmpty();
    // The editor does not read the page while it is being built; loaded calls load on it later.
    editor.deferred = true;
    m_host = std::make_unique<PageEditorView>(std::move(editor), PageEditorView::Coordinator::libraryStore(m_library),
                                              m_content);
    m_editor = m_host->textView();
    // The body is read by the page's title, as a document by its name.
    m_editor->setAccessibleName(pageName(m_options.node.title));
    m_editor->ground = m_options.veil;
    // Dropped files, mentions and pasted item links find their items here.
    m_editor->library = &m_library;
    m_editor->findItem = [library = &m_library](const QString& id) { return library->node(id); };
    QPalette paper = m_editor->palette();
    paper.setColor(QPalette::Base, m_options.veil);
    m_editor->setPalette(paper);
    // The column scrolls; the text is as tall as its content.
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, &PageColumn::followCaret);
    // PageFind is shared by all columns; comparing its column with this id tells updateFindBar
    // whether the bar belongs here.
    m_columnID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_editor->columnID = m_columnID;
    // Drags beside the text go into it, at the text's own drop spot.
    QPointer<PageTextView> text(m_editor);
    new PageMarginDrop(m_scroll->viewport(), [text] { return text.data(); });
    new PageMarginDrop(m_content, [text] { return text.data(); });
    connect(&PageFind::shared(), &PageFind::changed, this, &PageColumn::updateFindBar);

    m_topFade = new Fade(m_options.veil, true, this);
    m_bottomFade = new Fade(m_options.veil, false, this);
    m_bottomFade->setObjectName(QStringLiteral("PageBottomFade"));
    // Matches m_moreBelow, which starts false. scrollChanged glides this fade only when that flag
    // changes, so the two have to agree from the start.
    m_bottomFade->setStrength(0);
    // Once the header has scrolled away, the top edge moves the window.
    m_dragStrip = new QWidget(this);
    m_dragStrip->setObjectName(QStringLiteral("PageDragStrip"));
    m_dragStrip->hide();
    m_dragStrip->installEventFilter(this);
    m_outline = new PageOutline(m_progress, this);
    m_outline->hide();
    m_outline->pick = [self](int index) {
        if (self) self->scrollToHeading(index);
    };

    m_title->onReturn = [self] {
        if (self) self->submitTitle();
    };
    m_title->onEnterText = [self] {
        if (self) self->enterText();
    };
    m_title->onEscape = [self] {
        if (!self) return;
        self->commitTitle();
        self->m_title->clearFocus();
    };
    m_title->onFocusOut = [self] {
        if (self) self->commitTitle();
    };
    // Each keystroke restarts the timer, so the title is stored 700 ms after the last one and not
    // once per letter. If the focus has left by then, onFocusOut has already stored it.
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, [this] {
        if (m_title->hasFocus()) commitTitle();
    });
    connect(m_title, &QLineEdit::textEdited, this, [this] { m_pause.start(700); });
    connect(&m_library, &Library::nodesChanged, this, [this] {
        if (const auto node = m_library.node(m_options.node.id)) {
            followStoredTitle(node->title);
            // Every save tells of a change; a reader hears a new name only.
            if (m_editor && m_editor->accessibleName() != pageName(node->title))
                m_editor->setAccessibleName(pageName(node->title));
        }
    });
    // Covers a quit within those 700 ms, while the field may still have the focus.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &PageColumn::commitTitle);

    QScrollBar* bar = m_scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        // A scroll the column did not mark as its own ends the pin set by scrollToHeading, and the
        // outline follows the reading position again.
        if (!m_programmaticScroll) m_pinned.reset();
        scrollChanged();
    });
    // The range also changes when the text grows or the window is resized without any scrolling;
    // the fades and the outline depend on it too.
    connect(bar, &QScrollBar::rangeChanged, this, &PageColumn::scrollChanged);

    // Needs everything built above, as it ends in scrollChanged, which uses the fades, the drag
    // strip and the outline.
    settingsChanged();
    connect(m_editor, &PageTextView::textEdited, this, [this] {
        // Undo and redo can change the settings held in the document's attributes, so they are
        // compared after each edit; plain typing leaves them equal and stops here.
        if (PageSettings(m_editor->docAttrs) != m_settings) settingsChanged();
    });
    // Settings changed in any view of the page (or undone) show here too.
    // The signal comes as the first view takes them: the others follow on the next turn.
    connect(&OpenPages::shared(), &OpenPages::settingsChanged, this, [this](const QString& pageID) {
        if (pageID != m_options.node.id) return;
        QPointer<PageColumn> self(this);
        QTimer::singleShot(0, this, [self] {
            // The column that made the change has already shown it and finds its settings equal,
            // so it does nothing more.
            if (self && self->m_editor && PageSettings(self->m_editor->docAttrs) != self->m_settings)
                self->settingsChanged();
        });
    });

    if (m_options.focusTitleIfEmpty && m_title->text().isEmpty())
        LateFocus::give(m_title, 50, 0, [](QWidget* title) { title->setFocus(Qt::OtherFocusReason); });
    startLoad();
    // Chips follow their items' renames and new icons.
    QPointer<PageTextView> chips(m_editor);
    connect(&m_library, &Library::nodesChanged, this, [chips] {
        if (chips) PageChips::refreshMentionChips(*chips, chips->items());
    });
}

void PageColumn::startLoad()
{
    // The page is read and laid out as rich text on a worker; until then
    // the editor's slot stays empty, and the window goes on answering
    // however large the page is.
    m_editor->hide();
    auto* watcher = new QFutureWatcher<std::optional<PagePrepared>>(this);
    // Connected before the future is set, so that a load which finishes at once is still reported.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        std::optional<PagePrepared> prepared;
        // result() may only be asked for when there is one; a cancelled or empty load passes none
        // on to loaded.
        if (!watcher->isCanceled() && watcher->future().resultCount() > 0) prepared = watcher->result();
        loaded(prepared);
    });
    watcher->setFuture(PageDocument::loadPrepared(m_library, m_options.node.id));
}

void PageColumn::loaded(const std::optional<PagePrepared>& prepared)
{
    // m_preparing is cleared below and not set again, so a page is loaded into the editor only
    // once.
    if (!m_preparing) return;
    // Without a prepared page (the library is closing, or the page is being
    // written just now) the editor reads the page itself.
    m_host->load(prepared);
    // Cleared only after load, so a settings change that arrives during it is still refused by
    // changeSettings.
    m_preparing = false;
    const QString sentence = PageTroubles::sentence(m_host->coordinator().trouble());
    if (!sentence.isEmpty()) {
        m_troubleNote = new QLabel(sentence, m_content);
        m_troubleNote->setObjectName(QStringLiteral("PageTroubleNote"));
        m_troubleNote->setWordWrap(true);
        QFont font = m_title->font();
        font.setPixelSize(15);
        m_troubleNote->setFont(font);
        QPalette grey = m_troubleNote->palette();
        grey.setColor(QPalette::WindowText, QColor(0, 0, 0, 140));
        m_troubleNote->setPalette(grey);
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_troubleNote->show();
        log(QStringLiteral("page: %1 opens read-only: %2").arg(m_options.node.id, sentence));
    }
    m_editor->show();
    // Only now do the document's attributes hold the page's own settings, and only now does
    // troubled() give the answer that decides whether the icon row and cover can be edited.
    settingsChanged();
    layoutContent();
    if (m_options.onReady) m_options.onReady();
}

PageColumn::~PageColumn()
{
    // Stores a title still waiting for the pause timer. It uses the library, so the library has to
    // be alive here.
    commitTitle();
    // The way back needs the page open.
    if (m_coverToast) Toasts::shared().dismiss(m_coverToast);
}

bool PageColumn::troubled() const
{
    return m_host->coordinator().trouble() != PageTrouble::none;
}

PageTextView* PageColumn::editor() const
{
    return m_editor;
}

PageSettings PageColumn::settings() const
{
    return m_settings;
}

// Reads the settings from the editor's document, the one source for them, and brings the widgets
// in line. The title's font is set before layoutContent runs, since that asks the field for its
// height. The cover band exists only while the page has a cover.
void PageColumn::settingsChanged()
{
    const PageSettings now = m_editor ? PageSettings(m_editor->docAttrs) : PageSettings();
    const bool hadCover = m_settings.cover.has_value();
    m_settings = now;
    m_title->setPageFont(now.font);
    m_title->setLocked(now.locked);
    m_iconRow->setEditable(!now.locked && !troubled());
    if (now.cover) {
        if (!m_band) {
            PageCoverBand::Actions actions;
            QPointer<PageColumn> self(this);
            actions.setCover = [self](const QString& cover) {
                if (self) self->setCover(cover);
            };
            actions.remove = [self] {
                if (self) self->removeCover();
            };
            actions.coversFolder = [library = &m_library] { return CoverStore::folder(library->dataDir()); };
            m_band = new PageCoverBand(m_options.node, std::move(actions), m_content);
            m_band->takeTabPlaceBefore(m_iconRow);
            m_band->show();
        }
        m_band->setCover(*now.cover);
        m_band->setEditable(!now.locked && !troubled());
    } else if (m_band) {
        // Gone from sight at once; deleted later, as its own menu may be
        // what removed the cover.
        m_band->hide();
        m_band->deleteLater();
        // layoutContent and scrollChanged test this pointer; clearing it now keeps them from using
        // a band that is waiting to be deleted.
        m_band = nullptr;
    }
    layoutContent();
    if (!hadCover && now.cover) {
        const double v = m_scroll->verticalScrollBar()->value() / 35.2;
        m_veiled = v >= 0 ? std::round(std::min(v, 1.0) * 10) / 10 : 0;
    }
    scrollChanged();
    Q_EMIT settingsShown();
}

void PageColumn::setCover(const std::optional<QString>& cover)
{
    // Starts from a copy of the current settings, so font, width and lock go through unchanged.
    PageSettings next = m_settings;
    next.cover = cover;
    changeSettings(next);
}

void PageColumn::removeCover()
{
    const std::optional<QString> previous = m_settings.cover;
    // With no cover there is nothing to undo, so no toast appears.
    if (!previous) return;
    setCover(std::nullopt);
    QPointer<PageColumn> self(this);
    m_coverToast = Toasts::shared().show(QStringLiteral("Cover removed"), std::nullopt, QStringLiteral("photo"),
                                         Toasts::Action{QStringLiteral("Undo"), [self, previous] {
                                                            // The toast can outlast the column, hence the
                                                            // guarded pointer; a cover set in the meantime is
                                                            // not replaced by the old one.
                                                            if (self && !self->m_settings.cover)
                                                                self->setCover(previous);
                                                        }});
}

void PageColumn::unlock()
{
    PageSettings next = m_settings;
    next.locked = false;
    changeSettings(next);
}

void PageColumn::changeSettings(const PageSettings& next)
{
    // Before the page is read there is nothing to change it in.
    if (!m_editor || m_preparing || next == m_settings || troubled()) return;
    // A cover chosen again leaves the removal's Undo nothing to do.
    if (next.cover && m_coverToast) {
        Toasts::shared().dismiss(m_coverToast);
        m_coverToast.reset();
    }
    // Through the open pages: every view of the page follows, and the
    // change is one step of the page's history.
    if (!OpenPages::shared().editors(m_options.node.id).empty()) {
        OpenPages::shared().setSettings(next, m_options.node.id);
    } else {
        // With no open editor registered for the page, the change goes straight into this one.
        // Ending the current typing run first makes it an undo step of its own.
        m_editor->breakUndoCoalescing();
        m_editor->apply(next);
    }
    m_host->coordinator().save(true);
    // Updates this column at once; the call queued by the OpenPages signal then finds nothing left
    // to change.
    settingsChanged();
}

// Runs in each column whenever find in page changes, and from resizeEvent to move a visible bar.
// The bar is built on first use and kept, hidden, for the next time.
void PageColumn::updateFindBar()
{
    const PageFind& find = PageFind::shared();
    const bool shown = find.isOpen() && find.column() == m_columnID;
    // The bar grows in from, and sinks towards, its top trailing corner.
    const QPointF corner(1, 0);
    if (!shown) {
        if (m_findBar && m_findBar->isVisible()) TransitionPlayer::remove(m_findBar, PageFindBar::transition(), corner);
        return;
    }
    if (!m_findBar) {
        m_findBar = new PageFindBar(PageFind::shared(), this);
        m_findBar->hide();
    }
    const QSize size = m_findBar->sizeHint();
    // Placed before it is shown, so the transition plays at the final spot. In a column 800 wide,
    // a bar of 300 starts at 800 - 13 - 300 = 487.
    m_findBar->setGeometry(width() - int(std::lround(13.2)) - size.width(), int(std::lround(m_options.findTop)),
                           size.width(), size.height());
    m_findBar->raise();
    if (!m_findBar->isVisible()) TransitionPlayer::insert(m_findBar, PageFindBar::transition(), corner);
}

void PageColumn::layoutContent()
{
    // Setting the geometries below may make the editor report a new height, which calls back into
    // this function; the flag stops a second pass inside the first.
    if (m_layingOut || !m_editor) return;
    m_layingOut = true;
    // The whole scroll view's width, bar or no bar: the reading column keeps
    // its place when a bar comes or goes (the bar covers only margin).
    const double width = m_scroll->width();
    const double viewport = m_scroll->viewport()->height();
    const bool cover = m_settings.cover.has_value();
    const Frame f = readingFrame(width, m_settings.fullWidth, cover);
    double y = 0;
    if (m_band) {
        const double band = coverBandHeight(viewport);
        m_band->setGeometry(0, 0, int(std::lround(width)), int(std::lround(band)));
        y = band;
    }
    // From here y runs down the page. Without a cover, and with a title field 44 high, it goes
    // 96.8, 171.6 for the title, 215.6 for the gap and 233.2 for the text, which is rounded to
    // 233.
    y += f.top;
    auto place = [](QWidget* w, double x, double top, double wide, double high) {
        w->setGeometry(int(std::lround(x)), int(std::lround(top)), int(std::lround(wide)), int(std::lround(high)));
    };
    place(m_iconRow, f.x, y, f.width, iconRowHeight);
    y += iconRowHeight + titleTop;
    place(m_title, f.x, y, f.width, m_title->fieldHeight());
    y += m_title->fieldHeight();
    place(m_gap, f.x, y, f.width, gapHeight);
    y += gapHeight;
    if (m_troubleNote) {
        // The note wraps, so its height depends on the reading width just worked out.
        const double high = m_troubleNote->heightForWidth(int(std::lround(f.width)));
        place(m_troubleNote, f.x, y, f.width, high);
        y += high + gapHeight;
    }
    // Rounded to the pixel at which the editor is really placed, since headingTops adds this value
    // to each heading.
    m_editorTop = std::round(y);
    // A short text still fills the view, so a click below its last line lands in the editor. With
    // a viewport of 800 and a top of 233 the slot is at least 567, and the content is then exactly
    // 800 high, with nothing to scroll.
    const double slot = std::max(m_editorHeight, viewport - m_editorTop);
    // The editor reaches 61.6 past the reading column on both sides. The paddings from
    // readingFrame leave room for that, at least 70.4 on the left.
    place(m_editor, f.x - editorOverhang, m_editorTop, f.width + 2 * editorOverhang, slot);
    m_content->resize(int(std::lround(width)), int(std::lround(m_editorTop + slot)));
    m_layingOut = false;
}

std::vector<double> PageColumn::headingTops() const
{
    std::vector<double> tops;
    tops.reserve(size_t(m_headings.size()));
    for (const PageHeading& h : m_headings) tops.push_back(h.top + m_editorTop);
    return tops;
}

int PageColumn::activeHeading() const
{
    return m_pinned ? *m_pinned : m_active;
}

// Works out everything that depends on the scroll position: the heading being read, the fades, the
// drag strip and the outline. It also runs after layout and settings changes, so the scrolled
// signal does not mean that the offset has moved.
void PageColumn::scrollChanged()
{
    const double offset = m_scroll->verticalScrollBar()->value();
    const double container = m_scroll->viewport()->height();
    const double content = m_content->height();
    const std::vector<double> tops = headingTops();
    int active = -1;
    // Searches from the end for the last heading at or above the reading line, with one pixel of
    // tolerance. With tops 100, 400 and 900 and a line at 399.5, heading 1 is active, as 400 <=
    // 400.5. With no line, or no heading above it, the result is -1.
    if (const auto line = readingLine(tops, offset, container, content))
        for (int i = int(tops.size()) - 1; i >= 0; --i)
            if (tops[size_t(i)] <= *line + 1) {
                active = i;
                break;
            }
    m_active = active;
    if (m_settings.cover) {
        // Over a cover the top fade comes in during the first 35.2 of scrolling, in steps of a
        // tenth: offset 20 gives 0.568, shown as 0.6. The steps keep repaints few, and a negative
        // offset counts as 0.
        const double v = offset / 35.2;
        m_veiled = v >= 0 ? std::round(std::min(v, 1.0) * 10) / 10 : 0;
    }
    m_topFade->setStrength(m_settings.cover ? m_veiled : 1);
    // The header counts as shown until 8.8 past the top of the text. After that the drag strip
    // takes the top edge, and the icon row, title and cover stop taking the mouse.
    m_headerShown = offset < m_editorTop + 8.8;
    m_dragStrip->setVisible(!m_headerShown);
    for (QWidget* header : {static_cast<QWidget*>(m_iconRow), static_cast<QWidget*>(m_title)})
        header->setAttribute(Qt::WA_TransparentForMouseEvents, !m_headerShown);
    if (m_band) m_band->setAttribute(Qt::WA_TransparentForMouseEvents, !m_headerShown);
    // With a content of 2000 and a viewport of 800, offset 900 leaves 300 below and the fade
    // shows; offset 960 leaves 240 and it goes.
    const bool below = content - offset - container > 246.4;
    // Glides only when the answer changes; starting it again on each scroll step would keep it
    // from ever finishing.
    if (below != m_moreBelow) {
        m_moreBelow = below;
        m_bottomFade->glideTo(below ? 1 : 0, 0.15 * slowMotion());
    }
    m_progress.update(outlineProgress(tops, offset, container, content));
    m_outline->setHeadings(m_headings, activeHeading(), container);
    // Read after setHeadings, so the strip is centred by its size for the current list.
    const QSize strip = m_outline->size();
    m_outline->move(width() - 8.8 - strip.width() - (m_scroll->verticalScrollBar()->isVisible() ? 0 : 0),
                    (height() - strip.height()) / 2);
    if (driverLogging())
        log(QString::asprintf("PageDriver: outline %.2f offset %.0f content %.0f tops %d first %.0f last %.0f",
                              m_progress.value(), offset, content, int(tops.size()), tops.empty() ? -1.0 : tops.front(),
                              tops.empty() ? -1.0 : tops.back()));
    Q_EMIT scrolled();
}

void PageColumn::scrollToHeading(int index)
{
    const std::vector<double> tops = headingTops();
    if (index < 0 || index >= int(tops.size())) return;
    // Near the end of the page the bar may stop short of the target, and the reading line would
    // then mark another heading. The pin makes activeHeading keep the one that was picked.
    m_pinned = index;
    // With a veil of 22, a heading at 500 gives 500 - 30.8 = 469.2, so 469. A heading close to the
    // top gives 0.
    const int target = int(std::lround(std::max(0.0, tops[size_t(index)] - (m_options.veilHeight + 8.8))));
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // Two glides at once would pull the bar towards different targets.
    if (m_glide) m_glide->stop();
    if (reduceMotion()) {
        m_programmaticScroll = true;
        bar->setValue(target);
        m_programmaticScroll = false;
        // Called directly because the bar sends no signal when it is already at the target, and
        // the outline still has to show the new pin.
        scrollChanged();
        return;
    }
    // A spring without bounce, as a curve that settles in 0.45 s.
    auto* glide = new QVariantAnimation(this);
    m_glide = glide;
    glide->setStartValue(bar->value());
    glide->setEndValue(target);
    glide->setDuration(450);
    glide->setEasingCurve(QEasingCurve::OutCubic);
    connect(glide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // The bar signals within setValue, so the flag is needed only around that call. A wheel
        // turn between two frames finds it down and clears the pin.
        m_programmaticScroll = true;
        m_scroll->verticalScrollBar()->setValue(v.toInt());
        m_programmaticScroll = false;
    });
    // The animation deletes itself when it ends, and the guarded m_glide becomes null with it.
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

void PageColumn::followCaret()
{
    // A cursor moved while the text lacks the focus does not scroll the page.
    if (!m_editor || !m_editor->hasFocus()) return;
    QPointer<PageColumn> self(this);
    // After the text has grown to hold the caret's line.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_editor) return;
        const QRect caret = self->m_editor->cursorRect();
        const QPoint at = self->m_editor->viewport()->mapTo(self->m_content, caret.center());
        const int top = int(std::lround(self->m_options.veilHeight + 8.8));
        QScrollBar* bar = self->m_scroll->verticalScrollBar();
        // The caret is kept clear of the top fade and of the 44 high bottom fade, with its own
        // height to spare. With the bar at 200, a veil of 22 and a viewport of 800, the visible
        // range is 231 to 956. A caret 20 high centred at 1000 needs 1020, so the bar goes to 1020
        // - 800 + 44 = 264.
        const int visibleTop = bar->value() + top;
        const int visibleBottom = bar->value() + self->m_scroll->viewport()->height() - 44;
        if (at.y() - caret.height() < visibleTop)
            bar->setValue(at.y() - caret.height() - top);
        else if (at.y() + caret.height() > visibleBottom)
            bar->setValue(at.y() + caret.height() - self->m_scroll->viewport()->height() + 44);
    });
}

void PageColumn::commitTitle()
{
    if (m_settings.locked || !m_title) return;
    QString title = m_title->text().trimmed();
    if (title.isEmpty()) title = QStringLiteral("Corbelia");
    const std::optional<Node> stored = m_library.node(m_options.node.id);
    // Writes only a title that differs, so the calls from the timer, focus loss, Return, quit and
    // destruction can follow each other without extra renames. A page no longer in the library is
    // left alone.
    if (stored && stored->title != title) m_library.rename(m_options.node.id, title);
}

void PageColumn::followStoredTitle(const QString& stored)
{
    // commitTitle stores a trimmed title while the user may still be typing. Without this check
    // the change signal would bring "Notes" back for "Notes " and take away the space just typed.
    if (m_title->hasFocus()) return;
    const QString shown = shownTitle(stored);
    if (shown != m_title->text()) m_title->setText(shown);
}

void PageColumn::submitTitle()
{
    // A selection counts as a caret at its start.
    const int at = m_title->hasSelectedText() ? m_title->selectionStart() : m_title->cursorPosition();
    const auto [kept, carry] = PageTitleField::split(m_title->text(), at);
    if (!carry.isEmpty()) m_title->setText(kept);
    // After the field has been shortened, so that the library gets only the part that stays in the
    // title; the rest goes to the text as a new line.
    commitTitle();
    m_host->newLine(carry);
}

void PageColumn::enterText()
{
    commitTitle();
    m_host->focusStart();
}

void PageColumn::exitEditorTop()
{
    m_title->setFocus(Qt::OtherFocusReason);
    QPointer<PageTitleField> title(m_title);
    // The cursor is moved on the next turn, once the focus change has been dealt with, so that its
    // handling cannot move the cursor again.
    QTimer::singleShot(0, this, [title] {
        if (title) title->setCursorPosition(int(title->text().size()));
    });
}

bool PageColumn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_dragStrip && event->type() == QEvent::MouseButtonPress) {
        // The window handle is null until the native window exists. The press is consumed either
        // way.
        if (QWindow* window = this->window()->windowHandle()) window->startSystemMove();
        return true;
    }
    if (watched == m_gap && event->type() == QEvent::MouseButtonPress) {
        if (!m_settings.locked) enterText();
        return true;
    }
    if ((watched == m_iconRow || watched == m_title) &&
        (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        // Asks both widgets instead of trusting the event: moving from the icon row to the title
        // sends a Leave from one and an Enter to the other, and the header should stay hovered
        // throughout.
        m_iconRow->setHeaderHovered(m_iconRow->underMouse() || m_title->underMouse());
    }
    return QWidget::eventFilter(watched, event);
}

void PageColumn::resizeEvent(QResizeEvent*)
{
    // Must come first, as layoutContent takes its width and viewport height from the scroll area.
    m_scroll->setGeometry(rect());
    const int veil = int(std::lround(m_options.veilHeight));
    m_topFade->setGeometry(0, 0, width(), veil);
    m_bottomFade->setGeometry(0, height() - 44, width(), 44);
    m_dragStrip->setGeometry(0, 0, width(), int(std::lround(dragStripHeight(m_options.veilHeight))));
    layoutContent();
    // The raises set the stacking: fades over the page, the drag strip over the fades, the outline
    // over the strip. A visible find bar then raises itself above them in updateFindBar.
    m_topFade->raise();
    m_bottomFade->raise();
    m_dragStrip->raise();
    m_outline->raise();
    if (m_findBar && m_findBar->isVisible()) updateFindBar();
    scrollChanged();
}

} // namespace corbelia
