#include "viewers/screen/ViewerToolPill.h"

#include "chrome/ChromeServices.h"
#include "interface/Buttons.h"
#include "interface/Glass.h"
#include "interface/Presence.h"
#include "pages/tools/MenuAnchor.h"

#include <QLayout>
#include <QPointer>
#include <QSet>
#include <QVariantAnimation>
#include <cmath>

namespace corbelia {

using ViewerTools::Look;
using ViewerTools::Tool;

ViewerToolPill::ViewerToolPill(Setup setup)
    : m_setup(std::move(setup))
    , m_pill(new GlassPill(false, false, m_setup.header))
{
}

QWidget* ViewerToolPill::button(Tool tool) const
{
    for (const auto& [which, button] : m_buttons)
        if (which == tool) return button;
    return nullptr;
}

QWidget* ViewerToolPill::make(const ViewerTools::Button& b)
{
    const Tool tool = b.tool;
    auto run = [run = m_setup.run, tool] {
        if (run) run(tool);
    };
    QWidget* made = nullptr;
    switch (b.look) {
    case Look::text: {
        auto* text = new GlassTextButton(b.title, b.symbol, !b.enabled, b.active, run);
        text->setToggles(tool == Tool::sketch);
        made = text;
        break;
    }
    case Look::accent: made = new GlassAccentButton(b.title, !b.enabled, 35.2, run); break;
    case Look::icon:
    case Look::pip: {
        auto* icon = new GlassIconButton(b.symbol.value_or(QString()), b.title, 36, 32, 13.6, b.active, b.shortcut,
                                         TooltipSide::bottom, run);
        if (b.look == Look::pip) {
            // It comes and goes with the video: it dims and brightens.
            icon->setDimGlide(0.22);
            m_pipButton = icon;
        }
        made = icon;
        break;
    }
    case Look::other: {
        QPointer<GlassPill> pill(m_pill);
        if (ReferencesButton* references = ReferencesButton::current())
            made = references->make([pill] { return pill ? menuAnchor(pill) : QRectF(); });
        break;
    }
    }
    if (!made) return nullptr;
    made->setObjectName(QStringLiteral("tool-") + QString::number(static_cast<int>(b.tool)));
    return made;
}

bool ViewerToolPill::sameShape(const std::vector<ViewerTools::Button>& plan) const
{
    if (plan.size() != m_plan.size()) return false;
    for (size_t i = 0; i < plan.size(); ++i) {
        const ViewerTools::Button& a = plan[i];
        const ViewerTools::Button& b = m_plan[i];
        if (a.tool != b.tool || a.look != b.look) return false;
        // Symbol buttons change their glyph and words in place.
        const bool icon = a.look == Look::icon || a.look == Look::pip;
        if (!icon && (a.title != b.title || a.symbol != b.symbol)) return false;
    }
    return true;
}

void ViewerToolPill::sync(const ViewerTools::State& state, bool moreOpen)
{
    std::vector<ViewerTools::Button> plan = ViewerTools::plan(state);
    // The More button is pressed while its menu is open.
    for (ViewerTools::Button& b : plan)
        if (b.tool == Tool::more) b.active = moreOpen;
    // Drawings, editing and the file coming or going move the pill; other
    // changes (a narrow window, a menu) rebuild it at once.
    const std::array<bool, 3> flags{state.sketchable && (state.sketchActive || state.hasAnnotations), state.editing,
                                    state.missing};
    Animation motion = Animation::none();
    if (m_flags && (*m_flags)[2] != flags[2])
        motion = animation(!flags[2]);
    else if (m_flags && (*m_flags)[1] != flags[1])
        motion = animation(flags[1]);
    else if (m_flags && (*m_flags)[0] != flags[0])
        motion = animation(flags[0]);
    m_flags = flags;
    if (m_renew || !sameShape(plan)) {
        m_renew = false;
        // A pill keeps the buttons it was given: a new set gets a new pill.
        auto* pill = new GlassPill(false, false, m_setup.header);
        GlassPill* old = m_pill;
        m_pill = pill;
        m_buttons.clear();
        m_pipButton = nullptr;
        for (const ViewerTools::Button& b : plan)
            if (QWidget* button = make(b)) {
                pill->addItem(button);
                m_buttons.emplace_back(b.tool, button);
            }
        if (m_setup.trailing)
            for (QWidget* control : m_setup.trailing(pill)) pill->addItem(control);
        delete m_setup.header->layout()->replaceWidget(old, pill);
        if (motion.animates() && old->isVisible()) playChange(old, motion);
        // One of its buttons may be running the click that led here.
        old->hide();
        old->deleteLater();
    }
    for (size_t i = 0; i < plan.size(); ++i) {
        const ViewerTools::Button& b = plan[i];
        QWidget* shown = button(b.tool);
        if (!shown) continue;
        shown->setEnabled(b.enabled);
        // Save is reached with Tab like the header's other buttons once
        // there is something to save; till then a reader is not told it
        // takes the keyboard, since Tab passes it by.
        if (b.look == Look::accent) shown->setFocusPolicy(b.enabled ? Qt::TabFocus : Qt::NoFocus);
        if (auto* glass = qobject_cast<GlassButton*>(shown)) glass->setActive(b.active);
        // Only the pill's own symbol buttons take the plan's glyph and words:
        // the references button, made by the panes, keeps its own.
        const bool symbolButton = b.look == Look::icon || b.look == Look::pip;
        if (auto* icon = qobject_cast<GlassIconButton*>(shown);
            symbolButton && icon &&
            (icon->symbol() != b.symbol.value_or(QString()) || icon->accessibleName() != b.title))
            icon->setSymbol(b.symbol.value_or(QString()), b.title);
        if (b.look == Look::text || b.look == Look::accent) {
            // The app's own tip, as the symbol buttons have, so a shortcut
            // shows beside the words.
            if (b.tooltip)
                tooltip(shown, *b.tooltip, b.shortcut, TooltipSide::bottom);
            else
                delete shown->findChild<TooltipAttachment*>(QString(), Qt::FindDirectChildrenOnly);
            // A reader hears the keys that do the same where there are
            // some; the tooltip's words say again what the name says.
            shown->setAccessibleDescription(b.shortcut.value_or(b.tooltip.value_or(QString())));
        }
    }
    m_plan = std::move(plan);
    m_pill->setVisible(!(state.missing && m_setup.bareWhenMissing) && !m_plan.empty());
    m_pill->updateGeometry();
}

Animation ViewerToolPill::animation(bool on)
{
    if (reduceMotion()) return Animation::none();
    return Animation::timed((on ? 0.22 : 0.15) * slowMotion(), curveA());
}

void ViewerToolPill::playChange(GlassPill* old, const Animation& motion)
{
    GlassPill* pill = m_pill;
    // The buttons the old pill did not have fade in where they land.
    QSet<QString> before;
    for (QWidget* button : old->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (button->objectName().startsWith(u"tool-")) before.insert(button->objectName());
    Transition fade;
    fade.insertion.fade = motion;
    fade.removal.fade = motion;
    for (const auto& [tool, button] : m_buttons)
        if (!before.contains(button->objectName())) (new Presence(button, fade, QPointF(0.5, 0.5)))->arrive();
    // The glass stretches or shrinks from the old width to the new one.
    const int from = old->width();
    const int to = pill->sizeHint().width();
    if (from <= 0 || from == to) return;
    auto* glide = new QVariantAnimation(pill);
    glide->setStartValue(from);
    glide->setEndValue(to);
    glide->setDuration(int(std::lround(motion.seconds * 1000)));
    glide->setEasingCurve(motion.curve);
    pill->setFixedWidth(from);
    QObject::connect(glide, &QVariantAnimation::valueChanged, pill,
                     [pill](const QVariant& width) { pill->setFixedWidth(width.toInt()); });
    QObject::connect(glide, &QVariantAnimation::finished, pill, [pill] {
        // Settled: the pill takes the width its buttons ask for again.
        pill->setMinimumWidth(0);
        pill->setMaximumWidth(QWIDGETSIZE_MAX);
        pill->updateGeometry();
    });
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace corbelia
