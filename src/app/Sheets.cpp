/*
 * Holds which modal sheets are up and announces changes through changed() with the animation to
 * follow. The show methods share one order: dismiss tooltip and menu, set the state, take the
 * keyboard from text, emit, then install the Escape monitor. close() clears all sheets at once,
 * removes the monitor and offers the keyboard back. SheetLayer reads the picture and its edit from
 * here while it handles the signal, so both must be set before it is emitted.
 */
#include "app/Sheets.h"

#include "interface/EventMonitor.h"
#include "app/KeyRouting.h"
#include "app/ShortcutKeys.h"
#include "app/WindowActions.h"
#include "app/WindowConfigurator.h"
#include "interface/KeyCodes.h"
#include "interface/MenuCenter.h"
#include "interface/TooltipCenter.h"
#include "onboarding/Onboarding.h"
#include "pages/document/PageBlockAttachment.h"
#include "sketch/FileSketch.h"
#include "palette/Palette.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace corbelia {

namespace {

Animation showAnimation()
{
    return Animation::timed(Sheets::showSeconds, curveB());
}

Animation closeAnimation()
{
    return Animation::timed(Sheets::closeSeconds, curveA());
}

} // namespace

Sheets& Sheets::shared()
{
    static Sheets* sheets = new Sheets;
    return *sheets;
}

void Sheets::prepare()
{
    TooltipCenter::shared().dismiss();
    MenuCenter::shared().close();
}

void Sheets::showShortcuts()
{
    prepare();
    // The flag is tested before it is cleared below, so onboarding work is cancelled only when
    // that sheet is being replaced.
    if (m_onboarding) Onboarding::shared().cancelWork();
    m_onboarding = false;
    m_shortcuts = true;
    // The keys are let go before the sheet comes up and takes them.
    rememberKeys();
    Q_EMIT changed(showAnimation());
    installMonitor();
}

void Sheets::showOnboarding()
{
    prepare();
    if (Palette::shared().isOpen()) Palette::shared().close();
    m_shortcuts = false;
    m_onboarding = true;
    // The keys are let go before the sheet comes up and takes them.
    rememberKeys();
    Q_EMIT changed(showAnimation());
    installMonitor();
}

void Sheets::registerWithPages()
{
    PageBlockAttachment::showPicture() = [](const PageBlockAttachment::PictureShow& show) {
        std::optional<PictureEdit> edit;
        // A picture that lacks either its data or a save function opens without an edit.
        if (show.data && show.save) edit = PictureEdit{*show.data, show.mime, show.save};
        Sheets::shared().showPicture(show.picture, edit);
    };
}

void Sheets::showPicture(const QImage& picture, const std::optional<PictureEdit>& edit)
{
    prepare();
    m_pictureEdit = edit;
    m_picture = picture;
    // The keys are let go before the sheet comes up and takes them.
    rememberKeys();
    Q_EMIT changed(showAnimation());
    installMonitor();
}

void Sheets::rememberKeys()
{
    QWidget* window = WindowConfigurator::window();
    if (!window) return;
    QWidget* focus = window->window()->focusWidget();
    // Returning here leaves an earlier record alone, so a second sheet raised over the first still
    // gives the keys back to the text that had them.
    if (!isTextWidget(focus)) return;
    // A line edit loses the focus but is not remembered, so close() does not return to it.
    m_keysBefore = qobject_cast<QLineEdit*>(focus) ? nullptr : focus;
    focus->clearFocus();
}

void Sheets::installMonitor()
{
    // One monitor serves however many sheets are raised before the next close().
    if (m_monitor) return;
    m_monitor = new EventMonitor({QEvent::KeyPress}, [this](QEvent* event) {
        return handleKey(static_cast<QKeyEvent*>(event));
    });
}

// The order of the checks decides who gets Escape. An open menu or a shortcut being recorded comes
// first, so the key passes on; during onboarding's adding step it is swallowed without effect;
// while drawing it ends text editing and the sheet stays up; otherwise it closes the sheets.
bool Sheets::handleKey(const QKeyEvent* event)
{
    if (!anyShown() || event->key() != Qt::Key_Escape) return false;
    if (MenuCenter::shared().current()) return false;
    if (ShortcutKeys::shared().recording()) return false;
    if (!KeyRouting::isMainWindowEvent(event)) return false;
    if (m_onboarding && Onboarding::shared().step() == Onboarding::Step::adding) return true;
    if (drawing()) {
        m_sketching->endTextEditing();
        return true;
    }
    close();
    return true;
}

bool Sheets::drawing() const
{
    return m_sketching && m_sketching->active();
}

void Sheets::close()
{
    if (m_onboarding) Onboarding::shared().cancelWork();
    // Read before the state is cleared, so a close() with nothing up emits no signal.
    const bool was = anyShown();
    m_shortcuts = false;
    m_onboarding = false;
    m_picture.reset();
    if (was) Q_EMIT changed(closeAnimation());
    // The edit outlasts the signal, during which SheetLayer deletes the overlay that was built
    // with it.
    m_pictureEdit.reset();
    // When Escape closes the sheet, this runs inside the monitor's own handler. The pointer is
    // nulled so that the next sheet installs a new monitor.
    if (m_monitor) {
        m_monitor->remove();
        m_monitor = nullptr;
    }
    QWidget* before = m_keysBefore.data();
    m_keysBefore = nullptr;
    if (!before || !before->isVisible()) return;
    QWidget* top = before->window();
    QWidget* now = top->focusWidget();
    // Focus goes back only if nothing else in the window took it while the sheet was up or
    // closing.
    if (!now || now == top) before->setFocus(Qt::OtherFocusReason);
}

} // namespace corbelia
