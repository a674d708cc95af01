/*
 * Answers the palette's questions by passing them on to the window's shared objects. The host
 * keeps no state, so an answer reflects the moment it is asked. A website takes two steps: webURL
 * turns typed text into an address, and saveWebsite reads that address again before storing it on
 * the canvas.
 */
#include "app/PaletteWiring.h"

#include "app/AppModel.h"
#include "app/KeyEvents.h"
#include "app/Sheets.h"
#include "app/ShortcutKeys.h"
#include "app/WindowActions.h"
#include "canvas/model/CanvasModel.h"
#include "coworker/Coworker.h"
#include "interface/KeyCodes.h"
#include "palette/Palette.h"
#include "panes/Panes.h"
#include "updates/Analytics.h"
#include "websites/WebsiteField.h"

#include <QKeyEvent>
#include <algorithm>

namespace corbelia {

namespace {

class WindowPaletteHost : public PaletteHost {
public:
    bool isSearchShortcut(const QKeyEvent* event) override
    {
        return ShortcutKeys::shared().combo(ShortcutKeys::Command::search).matches(event);
    }
    bool isOpenBeside(const QKeyEvent* event) override
    {
        const ShortcutKeys::Combo combo = ShortcutKeys::shared().combo(ShortcutKeys::Command::openBeside);
        if (!combo.matches(event)) return false;
        // Return keys are let through whatever modifiers the combination has, even none.
        const bool returnKey = std::ranges::find(ShortcutKeys::Combo::returnKeys, combo.keyCode) !=
                               ShortcutKeys::Combo::returnKeys.end();
        // A combination on a plain typing key never fires while typing.
        if (returnKey || combo.hasCommandOrControl()) return true;
        // What is left has neither Command nor Control, such as Shift with a key. It counts only
        // when the key maps to a known Qt key or has a name of its own.
        return KeyCodes::qtKey(combo.keyCode) != Qt::Key_unknown || ShortcutKeys::keyName(combo.keyCode).has_value();
    }
    bool recordingShortcut() override { return ShortcutKeys::shared().recording().has_value(); }
    bool onboarding() override { return Sheets::shared().onboarding(); }
    // The qualified name reaches the free function; without it the call would find this method and
    // recurse without end.
    void closeTransientLayers() override { corbelia::closeTransientLayers(); }
    bool mainVisible() override { return Panes::shared().mainVisible(); }
    bool pageShown() override
    {
        CanvasModel* canvas = AppModel::shared().canvas();
        // With no canvas set yet, no page counts as shown.
        return canvas && canvas->openPage().has_value();
    }
    std::optional<QString> webURL(const QString& text) override
    {
        const std::optional<WebAddress> address = WebsiteField::webURL(text, true);
        if (!address) return std::nullopt;
        return address->text;
    }
    bool saveWebsite(const QString& url) override
    {
        CanvasModel* canvas = AppModel::shared().canvas();
        // The palette hands back the address webURL gave it, scheme and all:
        // read again, it is the same address with its case kept.
        const std::optional<WebAddress> address = WebsiteField::webURL(url, true);
        // False tells the palette that nothing was saved, for want of a canvas or of a readable
        // address.
        if (!canvas || !address) return false;
        WebsiteField::save(*address, *canvas);
        return true;
    }
    void askCoworker(const QString& text) override { Coworker::shared().ask(text); }
    void track(const QString& event, const QVariantMap& properties) override
    {
        Analytics::shared().track(event, properties);
    }
};

} // namespace

void registerPaletteServices()
{
    // Static, so the pointer handed over stays valid after this function returns; a second call
    // would register the same host.
    static WindowPaletteHost host;
    Provided<PaletteHost>::set(&host);
}

} // namespace corbelia
