/*
 * Builds the row's widgets once and afterwards only measures and places them. The constructor
 * fills the glass pill in display order; from then on sizeHint() and place() both ask the chip
 * whether it is ready, so the width asked for and the positions given agree. A resize or a change
 * of the chip runs place() again.
 */
#include "chrome/ActionsPillShell.h"

#include "chrome/ChromeFrames.h"
#include "chrome/ChromeMenuItems.h"
#include "chrome/ChromeServices.h"
#include "chrome/UpdateChip.h"
#include "interface/Glass.h"

#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

constexpr double chipGap = 8.8;

} // namespace

ActionsPillShell::ActionsPillShell(QString menuLabel, Menu menu, QWidget* parent)
    : QWidget(parent)
    , m_chip(new UpdateChip(this))
    , m_pill(new GlassPill(false, false, this))
{
    m_pill->addItem(new GlassIconButton(QStringLiteral("magnifyingglass"), QStringLiteral("Search"), 36, 32, 13.6,
                                        false, chromeShortcut(QStringLiteral("search")), TooltipSide::bottom,
                                        [] { ChromeCommands::run(&ChromeCommands::openPalette); }));
    if (ReferencesButton* references = ReferencesButton::current())
        if (QWidget* button = references->make([this] { return frameInWindow(); })) m_pill->addItem(button);
    // The chip can come or go while this widget keeps its size, and then no resize event follows,
    // so the children are placed here too.
    connect(m_chip, &UpdateChip::shownChanged, this, [this] {
        updateGeometry();
        place();
        Q_EMIT sizeChanged();
    });
    // Tested before `menu` is moved into the handler; the handler reads the frame at the click,
    // not now.
    if (menu) {
        m_menu = new GlassIconButton(QStringLiteral("ellipsis"), menuLabel, 36, 32, 13.6, false, std::nullopt,
                                     TooltipSide::bottom, [this, menu = std::move(menu)] { menu(frameInWindow()); });
        m_pill->addItem(m_menu);
    }
    place();
}

QRectF ActionsPillShell::frameInWindow() const
{
    return windowRect(m_pill);
}

QSize ActionsPillShell::sizeHint() const
{
    const QSize pill = m_pill->sizeHint();
    if (!m_chip->ready()) return pill;
    const QSize chip = m_chip->sizeHint();
    // The gap rounds to 9, as in place(): a chip 60 wide and a pill 116 wide ask for 185, which
    // puts the pill at 69 and the chip at 0.
    return {chip.width() + int(std::lround(chipGap)) + pill.width(), std::max(chip.height(), pill.height())};
}

void ActionsPillShell::resizeEvent(QResizeEvent*)
{
    place();
}

void ActionsPillShell::place()
{
    // The glass pill keeps the trailing end; the chip stands before it.
    const QSize pill = m_pill->sizeHint();
    const int middle = height() / 2;
    m_pill->setGeometry(width() - pill.width(), middle - pill.height() / 2, pill.width(), pill.height());
    if (!m_chip->ready()) return;
    const QSize chip = m_chip->sizeHint();
    m_chip->setGeometry(m_pill->x() - int(std::lround(chipGap)) - chip.width(), middle - chip.height() / 2,
                        chip.width(), chip.height());
}

} // namespace corbelia
