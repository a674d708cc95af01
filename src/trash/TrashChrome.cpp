/*
 * Builds the trash screen's top controls once and then only moves, shows and hides them. A resize,
 * a show or a size change of the actions pill leads to place(), which measures the title and
 * actions pills, has room() work out the free width and fit() choose the buttons, then sets
 * positions from left to right. Both calculations are static and read no widget, so they depend on
 * their arguments alone.
 */
#include "trash/TrashChrome.h"

#include "canvas/model/CanvasModel.h"
#include "chrome/ActionsPillShell.h"
#include "chrome/ChromeServices.h"
#include "chrome/SpacePill.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"

#include <QLabel>
#include <algorithm>
#include <cmath>
#include <limits>

namespace corbelia {

TrashChrome::Fit TrashChrome::fit(double room)
{
    Fit out;
    out.back = room - 52.8 >= 61.6;
    out.home = room - 105.6 >= 132;
    // A button costs its 44 width plus an 8.8 gap. A room of 200 keeps Back (147.2 is at least
    // 61.6), drops Home (94.4 is under 132) and leaves the pill 147.2.
    out.spaceRoom = room - (out.back ? 52.8 : 0) - (out.home ? 52.8 : 0);
    return out;
}

double TrashChrome::room(double width, bool fullScreen, double label, double actions)
{
    // Until both the chrome and its actions pill are measured, nothing is cut.
    if (width <= 0 || actions <= 0) return std::numeric_limits<double>::infinity();
    const double leading = fullScreen ? 13.2 : 84 + 8.8 + 13.2;
    return width - leading - 13.2 - 35.2 - actions - label;
}

TrashChrome::TrashChrome(CanvasModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("TrashChrome"));
    m_space = new SpacePill(model, this);
    m_home = new GlassCircle(
        QStringLiteral("house"), QStringLiteral("Home"), 13.6, false, std::nullopt,
        [this] { m_model.show(std::nullopt); }, this);
    m_home->setObjectName(QStringLiteral("TrashHome"));
    m_back = new GlassCircle(
        QStringLiteral("arrow.left"), QStringLiteral("Back"), 13.6, false, std::nullopt,
        [this] {
            // An unset goBack and one that returns false end the same way: the trash closes, so
            // the button still leads somewhere.
            if (!goBack || !goBack()) m_model.setShowTrash(false);
        },
        this);
    m_back->setObjectName(QStringLiteral("TrashBack"));
    m_title = new GlassPill(true, false, this);
    m_title->setObjectName(QStringLiteral("TrashTitle"));
    auto* text = new QLabel(QStringLiteral("Trash"));
    text->setFont(interFont(14.3, 500));
    text->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.96); padding: 0 15px;"));
    text->setFixedHeight(44);
    m_title->addItem(text);
    m_actions = new ActionsPillShell(QStringLiteral("More"), {}, this);
    m_actions->setObjectName(QStringLiteral("TrashActions"));
    // The update chip comes and goes with the window's actions pill.
    connect(m_actions, &ActionsPillShell::sizeChanged, this, &TrashChrome::place);
    setFixedHeight(int(13.2 + 44));
}

void TrashChrome::resizeEvent(QResizeEvent*)
{
    place();
}

void TrashChrome::showEvent(QShowEvent*)
{
    // The menus may have been fitted while the screen was hidden.
    place();
}

void TrashChrome::place()
{
    const bool fullScreen = window() && window()->isFullScreen();
    const double label = m_title->sizeHint().width();
    // Like the canvas's row, this one begins right of the window's menus.
    const double base = fullScreen ? 13.2 : 106;
    const double leading = std::max(base, WindowTopRow::reserve(window() ? mapTo(window(), QPoint()).x() : 0));
    const QSize actions = m_actions->sizeHint();
    // room() already subtracts the same base, so only the shift beyond it comes off here: a
    // reserve of 130 in a normal window costs 24 more. The two base values must stay equal.
    m_fit = fit(room(width(), fullScreen, label, actions.width()) - (leading - base));
    // Set before the pill's size hint is read below, as the neighbours are placed from that width.
    // In a very narrow window the room goes negative and is held at zero.
    m_space->setRoom(std::max(0.0, m_fit.spaceRoom));
    double x = leading;
    const int top = 13;
    const QSize space = m_space->sizeHint();
    m_space->setGeometry(int(x), top, space.width(), 44);
    x += space.width() + 8.8;
    for (GlassCircle* button : {m_home, m_back}) {
        const bool shown = button == m_home ? m_fit.home : m_fit.back;
        button->setVisible(shown);
        if (!shown) continue;
        button->setGeometry(int(x), top, 44, 44);
        x += 44 + 8.8;
    }
    m_title->setGeometry(int(x), top, int(label), 44);
    m_actions->setGeometry(int(std::lround(width() - 13.2 - actions.width())), top, actions.width(), actions.height());
}

} // namespace corbelia
