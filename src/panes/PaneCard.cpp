/*
 * Shows one pane of the split layout and keeps its body, header and geometry in step with the pane
 * model. setPass stores the pane and the layout pass, then runs rebuildBody, rebuildHeader and
 * place in that order; the signals connected in the constructor lead back into these steps. Both
 * rebuilds join what they depend on into a string key and return early while it is unchanged, so a
 * pass can be repeated cheaply. File panes take another route: they get no header, and
 * handOverToViewer gives the title, the controls and the leading room to the viewer in the body.
 */
#include "panes/PaneCard.h"

#include "chrome/ChromeServices.h"

#include "interface/Accessibility.h"
#include "interface/CutLabel.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/Theme.h"
#include "library/Library.h"
#include "panes/PaneBack.h"
#include "panes/PaneFolderList.h"
#include "panes/PanePage.h"
#include "panes/PaneServices.h"
#include "panes/PaneSwitcher.h"
#include "pages/document/OpenPages.h"
#include "pages/tools/PageMenu.h"
#include "sketch/FileSketch.h"
#include "viewers/FileEdit.h"
#include "viewers/screen/ViewerScreen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace corbelia {

namespace {

// The pill's one menu button, by which a reader hears the menu named.
QWidget* menuButtonOf(QWidget* pill)
{
    if (!pill) return nullptr;
    // Matched by symbol alone, which works because rebuildHeader puts at most one ellipsis button
    // in the pill. The pill of a lone folder pane has none and gives null.
    for (GlassIconButton* button : pill->findChildren<GlassIconButton*>())
        if (button->symbol() == QLatin1String("ellipsis")) return button;
    return nullptr;
}

// The state comes from a hook that may be unset; the window then counts as not full screen, and
// the leftmost header keeps its room for the window buttons.
bool windowFullScreen()
{
    const auto& full = PaneServices::shared().windowFullScreen;
    return full && full();
}

// The margin at the header's top and trailing edge, and at the leading edge where no window
// controls lie over the card.
constexpr double headerPad = 13.2;
constexpr double buttonsPillRoom = 106; // the window buttons' 84, 8.8 and 13.2

// The pane's title as text, in the header's face and ink.
CutLabel* titleText(const QString& text, Qt::TextElideMode cut, int pad, QWidget* parent)
{
    auto* label = new CutLabel(text, cut, parent);
    label->setObjectName(QStringLiteral("PaneTitle"));
    label->setFont(interFont(14.3, 500));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colorFromHex(0x1C1C1E));
    label->setPalette(palette);
    label->setContentsMargins(pad, 0, pad, 0);
    // The label may cut the text to its width, so the tooltip carries it uncut.
    label->setToolTip(text);
    return label;
}

} // namespace

// Only wires the signals: the body stays null until setPass first runs, which is why place checks
// for it.
PaneCard::PaneCard(Library& library, const Panes::Pane& pane, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_pane(pane)
{
    setObjectName(QStringLiteral("PaneCard"));
    setAttribute(Qt::WA_StyledBackground, false);
    // The signal brings no pane or pass with it, so the last pass is replayed from the members;
    // the expanded flag in the header's key then brings the other size button.
    connect(&Panes::shared(), &Panes::fullscreenIDChanged, this, [this] { setPass(m_pane, m_visible, m_widths); });
    connect(&MenuCenter::shared(), &MenuCenter::currentChanged, this, [this] {
        // A menu button shows itself pressed while its menu is open; a file
        // pane's viewer looks after its own pill.
        if (m_pane.kind == NodeKind::file) return;
        // With the key cleared, rebuildHeader builds anew whatever else stayed the same.
        m_headerKey.clear();
        rebuildHeader();
        place();
    });
    // A page's settings are recorded once its editor opens and change with
    // its lock and cover: the header's buttons and place follow. Queued,
    // since the body's own editor records them while it is being built.
    connect(&OpenPages::shared(), &OpenPages::settingsChanged, this,
            [this](const QString& pageID) {
                // nodeID is optional: a pane without an item compares unequal to every page ID and
                // is skipped.
                if (m_pane.kind == NodeKind::page && m_pane.nodeID == pageID)
                    setPass(m_pane, m_visible, m_widths);
            },
            Qt::QueuedConnection);
}

PaneCard::~PaneCard()
{
    // The counterpart of recordFrame: the model keeps the frame under the pane's ID and would
    // otherwise hold it after the card is gone.
    Panes::shared().removeFrame(m_pane.id);
}

bool PaneCard::leftmost() const
{
    // False until the first pass, while the visible list is still empty.
    return !m_visible.isEmpty() && m_visible.first() == m_pane.id;
}

bool PaneCard::switcher() const
{
    // Equality counts too: a single visible pane in a model of one pane passes as 1 <= 1.
    return leftmost() && m_visible.size() <= static_cast<qsizetype>(Panes::shared().panes().size());
}

void PaneCard::setPass(const Panes::Pane& pane, const QStringList& visible, const QHash<QString, double>& widths)
{
    // The signal handlers pass the card's own members by reference, so these three lines may
    // assign a member to itself.
    m_pane = pane;
    m_visible = visible;
    m_widths = widths;
    // The body comes first: for a file pane rebuildHeader looks for the viewer in m_body, and a
    // new viewer clears the header key so that it gets its title. place comes last, as it needs
    // the header's size hint and m_floating.
    rebuildBody();
    rebuildHeader();
    place();
}

std::optional<PageSettings> PaneCard::pageSettings() const
{
    if (m_pane.kind != NodeKind::page || !m_pane.nodeID) return std::nullopt;
    return OpenPages::shared().settings(*m_pane.nodeID);
}

bool PaneCard::floating() const
{
    if (m_pane.kind != NodeKind::page) return false;
    const std::optional<PageSettings> settings = pageSettings();
    // Settings that are not recorded yet count as no cover, so a page starts with its header
    // floating. Once a cover is known the result flips, which changes the body's key and rebuilds
    // the body.
    return !settings || !settings->cover;
}

QList<QWidget*> PaneCard::sizeAndClose(QWidget* parent) const
{
    // The button actions capture this ID alone and act on the model, so a click touches nothing of
    // the card, even if the card is gone by then.
    const QString id = m_pane.id;
    const bool expanded = Panes::shared().fullscreenID() == id;
    auto* size = new GlassIconButton(
        expanded ? QStringLiteral("arrow.down.right.and.arrow.up.left") : QStringLiteral("arrow.up.left.and.arrow.down.right"),
        expanded ? QStringLiteral("Back to split view") : QStringLiteral("Expand pane"), 36, 32, 13.6, false, std::nullopt,
        TooltipSide::bottom, [id] { Panes::shared().toggleFullscreen(id); }, parent);
    auto* close = new GlassIconButton(QStringLiteral("xmark"), QStringLiteral("Close pane"), 36, 32, 13.6, false,
                                      std::nullopt, TooltipSide::bottom, [id] { Panes::shared().requestClose(id); },
                                      parent);
    size->setObjectName(QStringLiteral("PaneControl"));
    close->setObjectName(QStringLiteral("PaneControl"));
    return {size, close};
}

bool PaneCard::titled() const
{
    // The folder case matches withBack in rebuildHeader, where a folder with an ID gets a back
    // button even when its back stack is empty.
    return switcher() || !m_pane.back.empty() || (m_pane.kind == NodeKind::folder && m_pane.nodeID);
}

double PaneCard::beyondWindowButtons() const
{
    // The menu bar stands beside the window buttons: the leftmost header
    // keeps clear of both, as far past the bar as the buttons alone need.
    const double left = window() ? mapTo(window(), QPoint(0, 0)).x() : 0;
    // A reserve of 150 leaves 150 - 106 = 44 to add; one of 90 gives 0 instead of a negative room.
    return std::max(0.0, WindowTopRow::reserve(left) - buttonsPillRoom);
}

double PaneCard::headerLeading() const
{
    // For the leftmost card the sum is the larger of the reserve and 106: a reserve of 150 gives
    // 106 + 44 = 150, one of 90 gives 106. In full screen the plain pad is enough.
    return leftmost() && !windowFullScreen() ? buttonsPillRoom + beyondWindowButtons() : headerPad;
}

double PaneCard::viewerInset() const
{
    // 84 + 8.8 is the 106 of buttonsPillRoom without its 13.2 pad. With nothing beyond the buttons
    // a titled viewer gets 92.8 - 4.4 = 88.4 and an untitled one 95; away from the left edge the
    // inset is -4.4 or 2.2, so it can be negative.
    const double clear = leftmost() && !windowFullScreen() ? 84 + 8.8 + beyondWindowButtons() : 0;
    return clear + (titled() ? -4.4 : 2.2);
}

void PaneCard::handOverToViewer()
{
    // The body is a plain widget when the library has no node for the file; there is no viewer to
    // hand anything to then.
    auto* screen = qobject_cast<ViewerScreen*>(m_body);
    if (!screen) return;
    const Panes& panes = Panes::shared();
    const QString title = panes.title(m_pane);
    const bool expanded = panes.fullscreenID() == m_pane.id;
    const bool withBack = !m_pane.back.empty();
    const bool titled = this->titled();
    const double inset = viewerInset();
    // The expanded flag has to stay the second field, since it is read back by its position below.
    const QString key = QStringList{title, QString::number(expanded), QString::number(withBack),
                                    QString::number(switcher()), QString::number(titled), QString::number(inset),
                                    PaneBack::label(m_library, m_pane)}
                            .join(u'\x1f');
    if (key == m_headerKey) return;
    // Field 1 of the old key is the previous expanded flag. After a new viewer the key is empty,
    // so the field matches neither 0 nor 1 and the controls are renewed as well.
    const bool controls = m_headerKey.section(u'\x1f', 1, 1) != QString::number(expanded);
    m_headerKey = key;
    std::function<QWidget*(QWidget*)> make;
    if (titled) {
        // The maker can outlive this call, so it holds the card by a guarded pointer and gives
        // null once the card is gone. The title and withBack are fixed here, while switcher() is
        // asked when the maker runs.
        QPointer<PaneCard> self(this);
        make = [self, title, withBack](QWidget* parent) -> QWidget* {
            if (!self) return nullptr;
            auto* box = new QWidget(parent);
            box->setObjectName(QStringLiteral("PaneViewerTitle"));
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(9);
            if (withBack) row->addWidget(new PaneBack(self->m_library, self->m_pane, box), 0, Qt::AlignVCenter);
            if (self->switcher()) row->addWidget(new PaneSwitcher(self->m_pane.id, title, box), 0, Qt::AlignVCenter);
            else row->addWidget(titleText(displayTitle(title), Qt::ElideMiddle, 4, box), 1, Qt::AlignVCenter);
            return box;
        };
    }
    // An untitled pane passes an empty function: the viewer gets the inset but no title.
    screen->setPaneTitle(std::move(make), inset);
    // The controls depend on the pane's ID and the expanded flag only, so a new title or inset
    // leaves them alone.
    if (controls) screen->renewPaneControls();
}

QRectF PaneCard::pillFrame() const
{
    // A file pane has no pill of the card's, so its frame is empty.
    if (!m_pill || !window()) return {};
    return QRectF(m_pill->mapTo(window(), QPoint(0, 0)), QSizeF(m_pill->size()));
}

void PaneCard::openSizeMenu()
{
    // The item actions run after this call, so they keep copies: resize works from the columns and
    // widths as they were when the menu opened.
    const QString id = m_pane.id;
    const QStringList visible = m_visible;
    const QHash<QString, double> widths = m_widths;
    std::vector<MenuEntry> entries;
    const std::pair<const char*, const char*> rows[] = {
        {"Make wider", "wider"}, {"Make narrower", "narrower"}, {"Equal widths", "equal"}};
    for (const auto& [title, action] : rows) {
        MenuItem item;
        item.id = freshMenuID();
        item.title = QString::fromUtf8(title);
        const QString word = QString::fromUtf8(action);
        item.action = [id, word, visible, widths] { Panes::shared().resize(id, word, visible, widths); };
        entries.push_back(MenuEntry::makeItem(item));
    }
    // This ID has to equal the pane-size menuID in rebuildHeader, whose isOpen test shows the
    // button pressed while the menu is open.
    MenuCenter::shared().toggle(QStringLiteral("pane-size:") + id, pillFrame(), MenuPlacement::bottomEnd, 200,
                                std::move(entries), false, menuButtonOf(m_pill));
}

void PaneCard::rebuildHeader()
{
    // A file pane has no header of its own: the viewer shows its controls and title.
    if (m_pane.kind == NodeKind::file) {
        // Reached when a card that showed another kind turns to a file. The pill is a child of the
        // header and goes with it, so both pointers are cleared; a null header also makes place
        // give the body the whole card.
        if (m_header) {
            m_header->hide();
            m_header->deleteLater();
            m_header = nullptr;
            m_pill = nullptr;
        }
        handOverToViewer();
        return;
    }
    const Panes& panes = Panes::shared();
    const QString title = panes.title(m_pane);
    const bool expanded = panes.fullscreenID() == m_pane.id;
    const bool withBack = !m_pane.back.empty() || (m_pane.kind == NodeKind::folder && m_pane.nodeID);
    const std::optional<Node> node = m_library.node(m_pane.nodeID);
    const std::optional<PageSettings> settings = pageSettings();
    // True only if pageSettings gave a value, which takes a page pane with an ID; the unlock
    // button below relies on this when it dereferences nodeID.
    const bool unlock = settings && settings->locked;
    // One menu button at most: the page's own, else the pane's size.
    const bool pageButton =
        m_pane.kind == NodeKind::page && node && PaneServices::shared().canvas && PaneServices::shared().canvas();
    const bool websiteButton = !pageButton && m_pane.kind == NodeKind::link && node &&
                               PaneServices::shared().websiteMenuEntries;
    const bool sizeButton = !pageButton && !websiteButton && m_visible.size() >= 2;
    // pageButton and websiteButton both require a node, so node->id is read only where there is
    // one.
    const QString menuID = pageButton      ? QStringLiteral("page:") + node->id
                           : websiteButton ? QStringLiteral("website-more:") + node->id
                                           : QStringLiteral("pane-size:") + m_pane.id;
    const bool menuOpen = MenuCenter::shared().isOpen(menuID);
    // Whatever changes the header's look has to be in this key, or a change in it alone would
    // leave the old header standing.
    const QString key = QStringList{title,
                                    QString::number(expanded),
                                    QString::number(withBack),
                                    QString::number(switcher()),
                                    QString::number(headerLeading()),
                                    QString::number(unlock),
                                    QString::number(pageButton),
                                    QString::number(websiteButton),
                                    QString::number(sizeButton),
                                    QString::number(menuOpen),
                                    PaneBack::label(m_library, m_pane)}
                            .join(u'\x1f');
    if (key == m_headerKey && m_header) return;
    m_headerKey = key;
    // Deleted later: the click that changed the header may be running in it.
    if (m_header) {
        // Deletion waits for the event loop, so the old header is hidden at once to keep it from
        // showing together with the new one.
        m_header->hide();
        m_header->deleteLater();
    }
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("PaneHeader"));
    auto* row = new QHBoxLayout(m_header);
    const double leading = headerLeading();
    // Margins are whole pixels: the 13.2 pad is cut to 13, while 106 stays as it is.
    row->setContentsMargins(static_cast<int>(leading), static_cast<int>(headerPad), static_cast<int>(headerPad), 0);
    row->setSpacing(9);
    auto* left = new QHBoxLayout;
    left->setSpacing(7);
    if (withBack) left->addWidget(new PaneBack(m_library, m_pane, m_header));
    if (switcher()) {
        left->addWidget(new PaneSwitcher(m_pane.id, title, m_header));
        left->addStretch();
    } else {
        CutLabel* label = titleText(title, Qt::ElideRight, 7, m_header);
        label->setAccessibleName(title);
        Accessibility::setTraits(label, {QAccessible::Heading, false, false});
        // The title takes the room the pill leaves and is cut there.
        left->addWidget(label, 1);
    }
    auto* leftBox = new QWidget(m_header);
    leftBox->setLayout(left);
    // Keeps a header that holds only a line of text from getting lower than the others; place
    // takes the height from the size hint.
    leftBox->setMinimumHeight(44);
    // A layout set on a widget takes the style's margins by default, which would push the title
    // past the leading room.
    left->setContentsMargins(0, 0, 0, 0);
    row->addWidget(leftBox, 1, Qt::AlignTop);

    auto* pill = new GlassPill(false, false, m_header);
    m_pill = pill;
    QPointer<PaneCard> self(this);
    if (unlock)
        pill->addItem(new GlassIconButton(QStringLiteral("lock"), QStringLiteral("Unlock page"), 36, 32, 13.6, false,
                                          QStringLiteral("Locked · click to unlock"), TooltipSide::bottom,
                                          [page = *m_pane.nodeID] { OpenPages::shared().unlock(page); }, pill));
    if (pageButton)
        pill->addItem(new GlassIconButton(QStringLiteral("ellipsis"), QStringLiteral("Page options"), 36, 32, 13.6,
                                          menuOpen, std::nullopt, TooltipSide::bottom,
                                          [self, page = *node] {
                                              if (self)
                                                  PageMenu::shared().open(self->m_library, page, self->pillFrame(),
                                                                          menuButtonOf(self->m_pill));
                                          },
                                          pill));
    if (websiteButton)
        pill->addItem(new GlassIconButton(
            QStringLiteral("ellipsis"), QStringLiteral("Website options"), 36, 32, 13.6, menuOpen, std::nullopt,
            TooltipSide::bottom,
            [self, site = *node, menuID] {
                if (!self) return;
                MenuCenter::shared().toggle(menuID, self->pillFrame(), MenuPlacement::bottomEnd, 236,
                                            PaneServices::shared().websiteMenuEntries(self->m_library, site, menuID),
                                            false, menuButtonOf(self->m_pill));
            },
            pill));
    if (sizeButton)
        pill->addItem(new GlassIconButton(QStringLiteral("ellipsis"), QStringLiteral("Pane size"), 36, 32, 13.6, menuOpen,
                                          std::nullopt, TooltipSide::bottom,
                                          [self] {
                                              if (self) self->openSizeMenu();
                                          },
                                          pill));
    for (QWidget* control : sizeAndClose(pill)) pill->addItem(control);
    row->addWidget(pill, 0, Qt::AlignTop);
    // A child made while the card is already on screen stays hidden until it is shown.
    m_header->show();
}

void PaneCard::rebuildBody()
{
    // A page whose cover comes or goes gets a column laid out for its header.
    const QString key = m_pane.nodeID.value_or(QStringLiteral("-")) + u'/' +
                        QString::number(static_cast<int>(m_pane.kind)) + u'/' + QString::number(floating());
    // The title, the back stack and the widths are not part of the key, so a change in them keeps
    // the body with its scroll position and edits.
    if (key == m_bodyKey && m_body) return;
    m_bodyKey = key;
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = nullptr;
    const std::optional<Node> node = m_library.node(m_pane.nodeID);
    // place reads this stored value instead of asking floating() again, so the geometry fits the
    // way the body was built.
    m_floating = floating();
    switch (m_pane.kind) {
    case NodeKind::folder: m_body = new PaneFolderList(m_library, m_pane.id, m_pane.nodeID, this); break;
    case NodeKind::page:
        if (node) m_body = new PanePage(m_library, *node, m_floating, this);
        break;
    case NodeKind::file:
        if (node) {
            // Both are made before the viewer, which takes them in its constructor, and become its
            // children only afterwards.
            m_edit = new FileEdit;
            m_sketch = new FileSketch;
            // A clean close of this pane's session closes this pane only.
            m_edit->closesViewer = [id = m_pane.id] { Panes::shared().close(id); };
            ViewerScreen::Options options{*node, true, false, m_pane.page};
            QPointer<PaneCard> self(this);
            options.paneControls = [self](QWidget* parent) {
                return self ? self->sizeAndClose(parent) : QList<QWidget*>{};
            };
            // The viewer starts with the right room; later changes reach it through
            // handOverToViewer.
            options.paneInset = viewerInset();
            m_body = new ViewerScreen(m_library, options, m_edit, m_sketch, this);
            // The title comes with the first hand-over.
            m_headerKey.clear();
            // The session and the drawings go with the screen that uses them.
            m_edit->setParent(m_body);
            m_sketch->setParent(m_body);
        }
        break;
    case NodeKind::link:
        // Shown with the window's canvas; without one the body stays empty.
        if (node && PaneServices::shared().linkScreen && PaneServices::shared().canvas &&
            PaneServices::shared().canvas())
            m_body = PaneServices::shared().linkScreen(m_library, *node, this);
        break;
    }
    // A missing node, or a link without its screen, still gets a widget, so the code after this
    // can rely on a body.
    if (!m_body) m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("PaneBody"));
    m_body->show();
}

void PaneCard::place()
{
    if (!m_body) return;
    if (!m_header) {
        m_body->setGeometry(rect());
        return;
    }
    const int headerHeight = m_header->sizeHint().height();
    m_header->setGeometry(0, 0, width(), headerHeight);
    // With a card 600 high and a header of 57, a body below the header starts at 57 and is 543
    // high; a card lower than its header gives a height of 0. A floating header takes no room from
    // the body.
    if (m_floating)
        m_body->setGeometry(rect());
    else
        m_body->setGeometry(0, headerHeight, width(), std::max(0, height() - headerHeight));
    // The layout rounds the card's corners over what it holds.
    m_header->raise();
}

void PaneCard::recordFrame()
{
    // Frames are recorded in window coordinates, so those of different cards can be compared.
    if (!window()) return;
    Panes::shared().setFrame(m_pane.id, QRectF(mapTo(window(), QPoint(0, 0)), QSizeF(size())));
}

void PaneCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(shape, Qt::white);
}

void PaneCard::resizeEvent(QResizeEvent*)
{
    place();
    recordFrame();
}

void PaneCard::moveEvent(QMoveEvent*)
{
    // A move changes the frame in the window but not the size, so the header and body keep their
    // places.
    recordFrame();
}

} // namespace corbelia
