/*
 * Paints the space's name and a chevron on a glass capsule and builds the menu that a click
 * toggles. The width is one sum: leading padding, measured name, gap, chevron and trailing
 * padding. naturalWidth, setRoom and the label painter each work from it, so a change to the
 * layout has to reach all three. The name is read from the library whenever it is measured or
 * painted, and a library revision runs setRoom again with the last room given. Menu entries are
 * made anew on each toggle, while the lit state follows MenuCenter.
 */
#include "chrome/SpacePill.h"

#include "chrome/ChromeCanvas.h"
#include "chrome/ChromeFrames.h"
#include "chrome/ChromeMenuItems.h"
#include "chrome/ChromeServices.h"
#include "chrome/FileOpening.h"
#include "interface/Accessibility.h"
#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/MenuCenter.h"
#include "interface/Symbols.h"
#include "library/Library.h"

#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

QFont spaceFont()
{
    return interFont(15.4, 600);
}

// A name measuring 100 gives a label of 100 + 6.6 + 11.55 = 118.15, and a pill of 17.6 + 118.15 +
// 13.2 = 148.95, rounded up to 149.
constexpr double leading = 17.6;
constexpr double trailing = 13.2;
constexpr double chevron = 11.55;
constexpr double chevronGap = 6.6;

} // namespace

SpacePill::SpacePill(ChromeCanvas& model, QWidget* parent)
    : GlassButton(false, [](const QRectF& r) { return Effects::capsule(r); }, true, parent)
    , m_model(&model)
{
    setObjectName(QStringLiteral("SpacePill"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(spaceName());
    setLabelPainter([this](QPainter& p, const QRectF& r) {
        const QColor ink = QColor::fromRgbF(1, 1, 1, 0.96f);
        const QRectF inner = r.adjusted(leading, 0, -trailing, 0);
        const QFontMetricsF metrics(spaceFont());
        // The chevron and its gap are taken off before eliding, so a long name loses letters and
        // the chevron stays inside. At the widest pill, 295, the inner width is 264.2 and the name
        // gets 246.05 of it.
        const QString name = metrics.elidedText(spaceName(), Qt::ElideRight, inner.width() - chevronGap - chevron);
        p.setFont(spaceFont());
        p.setPen(ink);
        const double nameW = metrics.horizontalAdvance(name);
        p.drawText(QRectF(inner.left(), r.top(), nameW + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
        QColor faint = ink;
        faint.setAlphaF(0.96f * 0.7f);
        Symbols::draw(p, QRectF(inner.left() + nameW + chevronGap, r.top(), chevron, r.height()),
                      QStringLiteral("chevron.down"), faint, chevron);
    });
    connect(this, &QAbstractButton::clicked, this, &SpacePill::toggleMenu);
    // The key must match the one toggleMenu passes, or the pill would not light up for its own
    // menu.
    connect(&MenuCenter::shared(), &MenuCenter::currentChanged, this,
            [this] { setActive(MenuCenter::shared().isOpen(QStringLiteral("space"))); });
    // A renamed space resizes the pill at once, without animation.
    connect(&model.library(), &Library::revisionChanged, this, [this] {
        Accessibility::rename(this, spaceName());
        setRoom(m_room);
        // setRoom returns early when the new name gives the same size, so the repaint is asked for
        // here; otherwise the old name could stay on screen.
        update();
    });
    setRoom(m_room);
}

QString SpacePill::spaceName() const
{
    // m_model turns null when the canvas is destroyed, and the name then falls back as it does
    // without a space.
    if (m_model)
        if (const auto space = m_model->library().space()) return space->name;
    return QStringLiteral("My Space");
}

double SpacePill::naturalWidth() const
{
    const QFontMetricsF metrics(spaceFont());
    // Has the same ceiling of 264 as setRoom, so the answer never exceeds 295, however long the
    // name.
    const double labelW = std::min(264.0, std::ceil(metrics.horizontalAdvance(spaceName())) + chevronGap + chevron);
    return std::ceil(leading + labelW + trailing);
}

void SpacePill::setRoom(double room)
{
    // Kept as given, before clamping, so room() returns what the caller asked for.
    m_room = room;
    const QFontMetricsF metrics(spaceFont());
    const double labelW =
        std::min(std::clamp(room, 0.0, 264.0), std::ceil(metrics.horizontalAdvance(spaceName())) + chevronGap + chevron);
    const QSize size(int(std::ceil(leading + labelW + trailing)), 44);
    setDesignSize(QSizeF(size));
    // An unchanged size ends here, so widthChanged is emitted only after a resize.
    if (this->size() == size) return;
    resize(size);
    updateGeometry();
    Q_EMIT widthChanged(size.width());
}

void SpacePill::toggleMenu()
{
    if (!m_model) return;
    ChromeCanvas* model = m_model;
    std::vector<MenuEntry> entries;
    entries.push_back(chromeMenuItem(QStringLiteral("house"), QStringLiteral("Home"), [model] {
        FileOpening::close();
        model->show(std::nullopt);
    }));
    entries.push_back(chromeMenuItem(QStringLiteral("magnifyingglass"), QStringLiteral("Search"),
                                     [] { ChromeCommands::run(&ChromeCommands::openPalette); },
                                     chromeShortcut(QStringLiteral("search"))));
    entries.push_back(chromeSeparator());
    entries.push_back(chromeMenuItem(QStringLiteral("keyboard"), QStringLiteral("Keyboard shortcuts"),
                                     [] { ChromeCommands::run(&ChromeCommands::showShortcuts); }));
    entries.push_back(chromeMenuItem(QStringLiteral("hand.wave"), QStringLiteral("Onboarding"),
                                     [] { ChromeCommands::run(&ChromeCommands::startOnboarding); }));
    entries.push_back(chromeSeparator());
    ChromeUpdates* updates = ChromeUpdates::current();
    const bool ready = updates && updates->ready();
    const bool updatesOff = !updates || !updates->on() || updates->installing();
    entries.push_back(chromeMenuItem(
        ready ? QStringLiteral("arrow.down.circle") : QStringLiteral("arrow.trianglehead.2.clockwise"),
        updates ? updates->entryTitle() : QStringLiteral("Check for updates…"),
        [] {
            // Looked up again when the entry is chosen, since the updater found while building the
            // menu may be gone by then.
            if (ChromeUpdates* updates = ChromeUpdates::current()) updates->checkNow();
        },
        std::nullopt, updatesOff));
    entries.push_back(chromeMenuItem(QStringLiteral("bubble.left"), QStringLiteral("Send feedback"),
                                     [] { ChromeCommands::run(&ChromeCommands::sendFeedback); }));
    entries.push_back(chromeSeparator());
    // Items in the Trash whose parent is not: a folder counts once.
    const auto& nodes = m_model->library().nodes();
    qsizetype trashed = 0;
    for (const Node& n : nodes) {
        if (!n.deletedAt) continue;
        // A parent that cannot be found counts as not trashed. A trashed folder holding three
        // trashed cards adds 1, and a trashed card in a live folder adds 1.
        const Node* parent = n.parentID ? m_model->library().nodePtr(*n.parentID) : nullptr;
        if (!parent || !parent->deletedAt) ++trashed;
    }
    MenuEntry trash = chromeMenuItem(QStringLiteral("trash"), QStringLiteral("Trash"),
                                     [] { ChromeCommands::run(&ChromeCommands::showTrashScreen); },
                                     trashed ? std::optional(QLocale().toString(qlonglong(trashed))) : std::nullopt);
    trash.item.danger = true;
    entries.push_back(trash);
    MenuCenter::shared().toggle(QStringLiteral("space"), windowRect(this), MenuPlacement::bottomStart, 248, entries);
}

} // namespace corbelia
