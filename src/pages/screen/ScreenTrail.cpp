/*
 * Lays out the left part of a screen's header: the space pill, the Home and Back circles, and a
 * pill of crumbs leading to the open item. Room flows downwards: ScreenTrail::place() applies a
 * plan, then hands what is left to ItemTrail, which folds middle folders away until its row fits.
 * Size flows upwards through sizeChanged, so the owner can place the trail again. Library changes
 * come in through ItemTrail::rebuild(), which keeps the present pill when the room, ids and titles
 * are the same. New crumbs signal crumbsMade, and the tab order is chained again.
 */
#include "pages/screen/ScreenTrail.h"

#include "chrome/ChromeCanvas.h"
#include "chrome/ChromeServices.h"
#include "chrome/CrumbTitle.h"
#include "interface/Retire.h"
#include "chrome/SpacePill.h"

#include "interface/DrawnTabOrder.h"
#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/Symbols.h"
#include "interface/TooltipCenter.h"
#include "library/Library.h"
#include "pages/tools/MenuAnchor.h"

#include <QPainter>
#include <QResizeEvent>
#include <QUuid>
#include <cmath>

namespace corbelia {

namespace {

QFont crumbFont()
{
    return interFont(14.3, 500);
}

double textWidth(const QString& text)
{
    return std::ceil(QFontMetricsF(crumbFont()).horizontalAdvance(text));
}

QString shownTitle(const QString& title)
{
    return title.isEmpty() ? QStringLiteral("Corbelia") : title;
}

// With a null action no click is connected, which leaves the caller to connect its own, as the
// fold does. The hover state is read at each paint, so the ink follows the pointer without a new
// button.
GlassButton* crumb(const QString& title, double width, bool current, std::function<void()> action)
{
    auto* button = new GlassButton(false, [](const QRectF& r) { return Effects::capsule(r); }, false);
    button->setDesignSize(QSizeF(width, 35.2));
    button->setAccessibleName(title);
    button->setLabelPainter([button, title, current](QPainter& p, const QRectF& r) {
        p.setFont(crumbFont());
        p.setPen(QColor::fromRgbF(1, 1, 1, current || button->hovered() ? 0.96f : 0.62f));
        const QRectF text = r.adjusted(8.8, 0, -8.8, 0);
        p.drawText(text, Qt::AlignCenter, QFontMetricsF(crumbFont()).elidedText(title, Qt::ElideRight, text.width()));
    });
    if (action) QObject::connect(button, &QAbstractButton::clicked, button, [action] { action(); });
    return button;
}

class Chevron : public QWidget {
public:
    Chevron()
    {
        setFixedSize(8, 35);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return QSize(8, 35); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The rectangle is widened from 8 to 12.4 so that the 12.1 symbol has room in it.
        Symbols::draw(p, QRectF(rect()).adjusted(-2.2, 0, 2.2, 0), QStringLiteral("chevron.right"),
                      QColor::fromRgbF(1, 1, 1, 0.62f), 12.1);
    }
};

} // namespace

// The 21.6 covers the 17.6 that the label painter insets and leaves 4 spare against eliding. A
// text of 100 gives 121.6, one of 20 is raised to 52.8, and one of 300 is cut to 198 unless it is
// the last crumb, which keeps 321.6.
double ItemTrail::crumbWidth(const QString& title, bool last)
{
    return std::clamp(textWidth(title) + 21.6, 52.8, last ? 352.0 : 198.0);
}

// Returns the first and last hidden index, both included. {-1, -1} hides nothing, and a first
// index of 0 leaves only the item's own crumb. With two titles there is no fold: either both fit
// or the folder goes.
std::pair<int, int> ItemTrail::hiddenRange(const QStringList& titles, double width)
{
    const int n = int(titles.size());
    if (n == 2) {
        const double a = crumbWidth(titles[0], false) + 8.8;
        const double b = crumbWidth(titles[1], true);
        return a + b <= width ? std::make_pair(-1, -1) : std::make_pair(0, 0);
    }
    if (n < 3 || width <= 0) return {-1, -1};
    const double fold = std::max(textWidth(QStringLiteral("…")) + 21.6, 52.8);
    // k counts the folders hidden after the first crumb, so the least folding that fits wins. For
    // crumbs of 100, 150, 150 and 200 with a fold of 52.8, the rows with their 8.8 gaps are 626.4,
    // 529.2 and 370.4; a width of 400 therefore gives {1, 2}.
    for (int k = 0; k <= n - 2; ++k) {
        double row = crumbWidth(titles[0], false);
        int pieces = 1;
        if (k > 0) {
            row += fold;
            ++pieces;
        }
        for (int i = k == 0 ? 1 : k + 1; i < n; ++i) {
            row += crumbWidth(titles[i], i == n - 1);
            ++pieces;
        }
        row += 8.8 * (pieces - 1);
        if (row <= width) return k == 0 ? std::make_pair(-1, -1) : std::make_pair(1, k);
    }
    // Before giving up the first crumb and the fold, the last crumb may count as no wider than
    // twelve digits and their padding. If even that row is too wide, only the last crumb remains.
    const double last = std::min(crumbWidth(titles[n - 1], true), textWidth(QStringLiteral("000000000000")) + 21.6);
    const double shortest = crumbWidth(titles[0], false) + fold + last + 2 * 8.8;
    return shortest <= width ? std::make_pair(1, n - 2) : std::make_pair(0, n - 2);
}

ItemTrail::ItemTrail(ChromeCanvas& model, Node node, std::function<void(const QString&)> openFolder, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_library(model.library())
    , m_node(std::move(node))
    , m_openFolder(std::move(openFolder))
{
    setObjectName(QStringLiteral("ItemTrail"));
    connect(&m_library, &Library::nodesChanged, this, &ItemTrail::rebuild);
    rebuild();
}

CrumbTitle* ItemTrail::titleCrumb() const
{
    return m_title.data();
}

// Infinity equals itself, so repeated calls before the width is known do not rebuild either.
void ItemTrail::setRoom(double room)
{
    if (room == m_room) return;
    m_room = room;
    rebuild();
}

QSize ItemTrail::sizeHint() const
{
    return m_pill && m_room >= 70.4 ? m_pill->sizeHint() : QSize(0, 44);
}

void ItemTrail::rebuild()
{
    // A rename under way keeps its field; the trail follows once it ends.
    if (m_title && m_title->editing()) return;
    // Every save in the library tells of a change: crumbs made again for
    // the same chain would be new buttons to a reader, renamed at each key
    // typed in the page.
    QList<Node> chain = m_library.ancestors(m_node.id);
    // The last entry of the chain is used as the item itself, so the chain must never be empty
    // below; the node given at construction stands in when the library returns none.
    if (chain.isEmpty()) chain = {m_node};
    QStringList madeFor{QString::number(m_room)};
    for (const Node& n : chain) madeFor << n.id << n.title;
    if (m_pill && madeFor == m_madeFor) return;
    m_madeFor = madeFor;
    // The size it was laid out at: the old crumbs already read the new title.
    const QSize was = size();
    // A rename ends in its own field's key handler, and the rename rebuilds
    // the trail: the old pill goes once that handler has returned.
    retire(m_pill);
    m_pill = nullptr;
    m_title = nullptr;
    m_shown.clear();
    // Too narrow for any crumb: the trail keeps no pill and hints a width of 0. Since the early
    // return above also requires a pill, a later rebuild gets past it.
    if (m_room < 70.4) {
        updateGeometry();
        if (sizeHint() != was) Q_EMIT sizeChanged();
        return;
    }
    QStringList titles;
    for (const Node& n : chain) titles << n.title;
    const auto [lo, hi] = hiddenRange(titles, m_room - 8.8);
    m_pill = new GlassPill(chain.size() == 1 || lo == 0, false, this);
    const int n = int(chain.size());
    // Click handlers and menu actions hold their own copy of the callback, so they do not depend
    // on this trail still being there.
    auto open = m_openFolder;
    // The item's own crumb: roomier when it is alone in the pill.
    const auto ownCrumb = [this, &chain](bool alone) {
        m_title = alone ? new CrumbTitle(m_model, chain.back(), 12, 40) : new CrumbTitle(m_model, chain.back(), 8, 32);
        m_pill->addItem(m_title);
        m_shown << shownTitle(chain.back().title);
    };
    if (chain.size() == 1 || lo == 0) {
        ownCrumb(true);
    } else {
        for (int i = 0; i < n; ++i) {
            // The fold takes the place of the first hidden index and the rest are skipped: {1, 2}
            // of four crumbs gives 0, the fold, 3. With {-1, -1} neither test matches and every
            // crumb is made.
            if (i > lo && i <= hi) continue;
            if (i > 0) m_pill->addItem(new Chevron);
            if (i == lo) {
                // Copied out of the chain and captured by value, because the chain is a local that
                // is gone by the time the fold is clicked.
                QList<Node> levels = chain.mid(lo, hi - lo + 1);
                GlassButton* fold = crumb(QStringLiteral("…"), std::max(textWidth(QStringLiteral("…")) + 21.6, 52.8),
                                          false, nullptr);
                fold->setAccessibleName(QStringLiteral("Hidden folders"));
                QObject::connect(fold, &QAbstractButton::clicked, fold, [fold, levels, open] {
                    std::vector<MenuEntry> entries;
                    for (const Node& level : levels) {
                        MenuItem item;
                        item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                        item.icon = QStringLiteral("folder");
                        item.title = shownTitle(level.title);
                        const QString id = level.id;
                        item.action = [open, id] {
                            if (open) open(id);
                        };
                        entries.push_back(MenuEntry::makeItem(item));
                    }
                    MenuCenter::shared().toggle(QStringLiteral("crumbs"), menuAnchor(fold), MenuPlacement::bottomStart,
                                                240, entries);
                });
                m_pill->addItem(fold);
                m_shown << QStringLiteral("…");
                continue;
            }
            if (i == n - 1) {
                ownCrumb(false);
                continue;
            }
            const QString title = shownTitle(chain[i].title);
            const QString id = chain[i].id;
            GlassButton* ancestor = crumb(title, crumbWidth(title, false), false, [open, id] {
                if (open) open(id);
            });
            // A name cut short shows whole under the pointer.
            if (textWidth(title) + 21.6 > 198) tooltip(ancestor, title, std::nullopt, TooltipSide::bottom);
            m_pill->addItem(ancestor);
            m_shown << chain[i].title;
        }
    }
    m_pill->resize(m_pill->sizeHint());
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_pill->show();
    resize(sizeHint());
    updateGeometry();
    Q_EMIT crumbsMade();
    // Signalled only on a real change: the owner answers by placing the trail again, which comes
    // back here through setRoom().
    if (sizeHint() != was) Q_EMIT sizeChanged();
}

ScreenTrail::ScreenTrail(Node node, ChromeCanvas& model, std::function<void()> home, std::function<void()> back,
                         std::function<void(const QString&)> openFolder, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ScreenTrail"));
    m_space = new SpacePill(model, this);
    m_spaceWidth = m_space->width();
    connect(m_space, &SpacePill::widthChanged, this, [this](double width) {
        if (width == m_spaceWidth) return;
        m_spaceWidth = width;
        // Queued because place() itself calls setRoom() on the space pill, and a width change
        // signalled from inside that call must not re-enter the layout. The comparison above drops
        // widths already known.
        QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
    });
    m_home = new GlassCircle(QStringLiteral("house"), QStringLiteral("Home"), 13.6, false, std::nullopt, std::move(home),
                             this);
    m_home->setObjectName(QStringLiteral("home"));
    m_back = new GlassCircle(QStringLiteral("arrow.left"), QStringLiteral("Back"), 13.6, false, std::nullopt,
                             std::move(back), this);
    m_back->setObjectName(QStringLiteral("back"));
    m_trail = new ItemTrail(model, std::move(node), std::move(openFolder), this);
    connect(m_trail, &ItemTrail::sizeChanged, this, [this] {
        updateGeometry();
        Q_EMIT sizeChanged();
    });
    connect(m_trail, &ItemTrail::crumbsMade, this, &ScreenTrail::orderTabs);
    place();
    // The crumbs made in ItemTrail's constructor signalled before the connection above existed, so
    // the first order is set by hand.
    orderTabs();
}

void ScreenTrail::orderTabs()
{
    // Crumbs made after the header's other controls would join the window's
    // focus chain at its end, wherever they are drawn: they follow Back.
    QList<QWidget*> stops;
    // Listed as they stand from left to right; each part comes before the stops inside it.
    for (QWidget* part : {static_cast<QWidget*>(m_space), static_cast<QWidget*>(m_home),
                          static_cast<QWidget*>(m_back), static_cast<QWidget*>(m_trail)}) {
        if (part->focusPolicy() & Qt::TabFocus) stops << part;
        stops += DrawnTabOrder::stopsIn(part);
    }
    DrawnTabOrder::chain(stops);
}

// Takes the larger of a fixed pad, 13.2 in full screen and 106 otherwise, and the reserve for the
// header's horizontal position within its window.
double ScreenTrail::leadingPad(const QWidget* header)
{
    const QWidget* window = header->window();
    const double buttons = window && window->isFullScreen() ? 13.2 : 106;
    return std::max(buttons, WindowTopRow::reserve(header->mapTo(window, QPoint(0, 0)).x()));
}

void ScreenTrail::setRoom(double room)
{
    m_room = room;
    place();
}

// Reads the plan that place() stored last, so it counts only the circles now shown.
QSize ScreenTrail::sizeHint() const
{
    double width = m_space->width() + ScreenTrailPlan::spacing;
    if (m_plan.home) width += ScreenTrailPlan::circle;
    if (m_plan.back) width += ScreenTrailPlan::circle;
    width += m_trail->sizeHint().width();
    return QSize(int(std::ceil(width)), 44);
}

// The space pill gets its room before its width is read, since everything to its right starts from
// that width. x then moves on only past circles that are shown, so a hidden one leaves no gap.
void ScreenTrail::place()
{
    m_plan = ScreenTrailPlan::of(m_room, m_spaceWidth);
    m_space->setRoom(m_plan.pillRoom);
    m_space->move(0, 0);
    double x = m_space->width() + ScreenTrailPlan::spacing;
    m_home->setVisible(m_plan.home);
    m_back->setVisible(m_plan.back);
    if (m_plan.home) {
        m_home->move(int(x), 0);
        x += ScreenTrailPlan::circle;
    }
    if (m_plan.back) {
        m_back->move(int(x), 0);
        x += ScreenTrailPlan::circle;
    }
    // An unlimited room is passed on as it is; a limited one stops at 0 when the controls before
    // the crumbs have used it up. The size hint on the next line is valid only after this call.
    m_trail->setRoom(std::isinf(m_room) ? m_room : std::max(0.0, m_room - x));
    m_trail->setGeometry(int(x), 0, m_trail->sizeHint().width(), 44);
    updateGeometry();
}

void ScreenTrail::resizeEvent(QResizeEvent*)
{
    place();
}

} // namespace corbelia
