/*
 * Lays out the row above a full-window website and turns its clicks into changes of the canvas
 * model, which holds the open link. One layout step, place(), runs at the end of construction, on
 * resize and when the trail reports a new size. It sets the pill first, because the trail gets the
 * width the pill leaves.
 */
#include "websites/LinkHeader.h"

#include "canvas/model/CanvasModel.h"
#include "chrome/CanvasWindow.h"
#include "chrome/ChromeServices.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "pages/tools/MenuAnchor.h"
#include "pages/screen/ScreenTrail.h"
#include "websites/WebsiteMenu.h"

#include <QPointer>
#include <cmath>
#include <limits>

namespace corbelia {

namespace {

// The toggle, the menu's entries and the button's active look must share this id.
const QString menuID = QStringLiteral("website-more");

} // namespace

LinkHeader::LinkHeader(Library& library, Node node, CanvasModel& model, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_node(std::move(node))
    , m_model(model)
{
    setObjectName(QStringLiteral("LinkHeader"));
    // The trail and button callbacks check this guarded pointer, so a call after the header is
    // destroyed does nothing.
    QPointer<LinkHeader> self(this);
    m_trail = new ScreenTrail(
        m_node, m_model, [self] { if (self) self->m_model.show(std::nullopt); },
        [self] { if (self) self->goBack(); },
        [self](const QString& folder) {
            if (self) self->m_model.show(folder);
        },
        this);
    // A capture that retitles the link changes the trail's width.
    connect(m_trail, &ScreenTrail::sizeChanged, this, &LinkHeader::place);
    m_actions = new GlassPill(false, false, this);
    m_actions->setObjectName(QStringLiteral("WebsiteActionsPill"));
    m_options = new GlassIconButton(QStringLiteral("ellipsis"), QStringLiteral("Website options"), 36, 32, 13.6,
                                    false, std::nullopt, TooltipSide::bottom, [self] {
                                        if (self) self->toggleMenu();
                                    });
    m_options->setObjectName(QStringLiteral("websiteOptions"));
    m_actions->addItem(m_options);
    // The look follows the menu centre rather than the click, so it also clears when the menu
    // closes by other means.
    connect(&MenuCenter::shared(), &MenuCenter::currentChanged, this,
            [this] { m_options->setActive(MenuCenter::shared().isOpen(menuID)); });
    place();
}

double LinkHeader::trailRoom(double rowWidth, double leading, double actionsWidth)
{
    if (rowWidth <= 0 || actionsWidth <= 0) return std::numeric_limits<double>::infinity();
    // A row of 800 with leading 20 and a pill of 40 leaves 700.4; a narrow row can give a negative
    // result.
    return rowWidth - leading - outer - 26.4 - actionsWidth;
}

double LinkHeader::trailRoom() const
{
    return trailRoom(width(), m_leading, m_actions->width());
}

void LinkHeader::goBack()
{
    const QString id = m_node.id;
    const bool went = askProvider(&CanvasWindow::goBack);
    const std::optional<Node>& open = m_model.openLink();
    // A step back that left another link, or none, open is enough; otherwise the link is closed
    // here.
    if (went && (!open || open->id != id)) return;
    m_model.setOpenLink(std::nullopt);
}

void LinkHeader::toggleMenu()
{
    MenuCenter::shared().toggle(menuID, menuAnchor(m_actions), MenuPlacement::bottomEnd, 236,
                                websiteMenuEntries(m_library, m_node, menuID), false, m_options);
}

void LinkHeader::place()
{
    m_leading = ScreenTrail::leadingPad(this);
    const QSize pill = m_actions->sizeHint();
    m_actions->setGeometry(int(std::lround(width() - outer - pill.width())), int(outer), pill.width(), pill.height());
    // Reads the pill width set just above, and must precede the trail's size hint below.
    m_trail->setRoom(trailRoom());
    m_trail->setGeometry(int(m_leading), int(outer), std::max(0, m_trail->sizeHint().width()), int(rowHeight));
}

void LinkHeader::resizeEvent(QResizeEvent*)
{
    place();
}

} // namespace corbelia
