/*
 * Turns a snapshot of the viewer's state into the ordered list of buttons for its tool pill. The
 * plan is worked out from the state alone, with no widgets touched, so equal states give equal
 * plans. ViewerToolPill adds the buttons in list order and compares a new plan with the last one
 * index by index, so a changed order makes it build a new pill. It also finds buttons by tool, so
 * a tool may stand in the list only once.
 */
#include "viewers/screen/ViewerTools.h"

namespace corbelia::ViewerTools {

namespace {

// Sets only what every button needs; the caller fills in state, tooltip and shortcut afterwards,
// and what it leaves alone keeps the defaults of Button.
Button button(Tool tool, Look look, QString title, std::optional<QString> symbol = std::nullopt)
{
    Button b;
    b.tool = tool;
    b.look = look;
    b.title = std::move(title);
    b.symbol = std::move(symbol);
    return b;
}

} // namespace

// Any kind other than 1 gets the 2 MB sentence; plan() has already ruled out kind 2 when it asks.
QString limitSentence(int editKind)
{
    return editKind == 1 ? QStringLiteral("Documents over 16 MB open read only")
                         : QStringLiteral("Files over 2 MB open read only");
}

std::vector<Button> plan(const State& s)
{
    std::vector<Button> tools;
    const QString pencilTip = QStringLiteral("pencil.tip.crop.circle");
    const bool sketchShown = s.sketchable && !s.missing;
    if (sketchShown) {
        Button sketch = button(Tool::sketch, s.narrow ? Look::icon : Look::text, QStringLiteral("Sketch"), pencilTip);
        sketch.active = s.sketchActive;
        tools.push_back(sketch);
        // Sketching with nothing drawn yet shows Save greyed out; the first annotation enables it,
        // and a save under way disables it again.
        if ((s.sketchActive || s.hasAnnotations) && s.canSaveIntoFile) {
            Button save = button(Tool::saveDrawings, Look::accent, QStringLiteral("Save"));
            save.tooltip = QStringLiteral("Save");
            save.shortcut = QStringLiteral("Ctrl+S");
            save.enabled = s.hasAnnotations && !s.drawingsSaving;
            tools.push_back(save);
        }
    }
    if (!s.editing && !s.missing && s.editKind != 2) {
        const QString label = s.editKind == 1 ? QStringLiteral("Edit as page") : QStringLiteral("Edit");
        if (s.tooLarge) {
            // Stays in sight, so the reason it does nothing can be read.
            Button edit = button(Tool::edit, Look::text, label, QStringLiteral("pencil"));
            edit.enabled = false;
            edit.tooltip = limitSentence(s.editKind);
            tools.push_back(edit);
        } else {
            // A draft changes the words only while the file is within the limit; the branch above
            // keeps the plain label.
            const QString title = s.hasDraft ? QStringLiteral("Resume editing") : label;
            tools.push_back(button(Tool::edit, s.narrow ? Look::icon : Look::text, title, QStringLiteral("pencil")));
        }
    }
    // Missing is not tested here, so Done and Save stay in the pill if the file goes during an
    // edit.
    if (s.editing) {
        if (s.markdown) {
            Button toggle = button(Tool::markdownSwitch, Look::text,
                                   s.markdownSource ? QStringLiteral("Rendered") : QStringLiteral("Source"));
            toggle.enabled = !s.dirty;
            toggle.tooltip = s.dirty            ? QStringLiteral("Save first to switch")
                             : s.markdownSource ? QStringLiteral("Edit as it reads")
                                                : QStringLiteral("Edit the Markdown source");
            tools.push_back(toggle);
        }
        tools.push_back(button(Tool::done, Look::text, QStringLiteral("Done")));
        Button save = button(Tool::save, Look::accent, QStringLiteral("Save"));
        save.tooltip = QStringLiteral("Save");
        save.shortcut = QStringLiteral("Ctrl+S");
        save.enabled = s.dirty && !s.saving && !s.asking && !s.editedFileGone;
        tools.push_back(save);
    }
    if (s.video) {
        Button pip = button(Tool::pictureInPicture, Look::pip,
                            s.pipActive ? QStringLiteral("Bring back from Picture in Picture")
                                        : QStringLiteral("Picture in Picture"),
                            s.pipActive ? QStringLiteral("pip.exit") : QStringLiteral("pip.enter"));
        // While the picture is out the button stays enabled even if it is no longer available, or
        // there would be no way back from here.
        pip.enabled = s.pipAvailable || s.pipActive;
        tools.push_back(pip);
    }
    if (s.hasReferences && !s.embedded && !s.lightbox)
        tools.push_back(button(Tool::references, Look::other, QStringLiteral("References")));
    // Editing cancels the tuck, since More is left out then and could not carry the tucked tools.
    // Tucked with a known application, the pill keeps More but neither Open in nor Download;
    // without one, Open in stays beside More.
    const bool tucked = s.tucked && !s.editing;
    if (!s.editing && !s.missing && (s.sketchable || s.defaultApp || tucked))
        tools.push_back(button(Tool::more, Look::icon, QStringLiteral("More"), QStringLiteral("ellipsis")));
    // Tucked, the More menu carries the "Open in" rows of a known application.
    if (!s.editing && !s.missing && !(tucked && s.defaultApp))
        tools.push_back(button(Tool::openIn, Look::icon,
                               s.defaultApp ? QStringLiteral("Open in ") + *s.defaultApp : QStringLiteral("Open in its app"),
                               QStringLiteral("arrow.up.right.square")));
    if (!s.missing && (!s.tucked || s.editing))
        tools.push_back(button(Tool::download, Look::icon,
                               s.editedFileGone ? QStringLiteral("Download your edits") : QStringLiteral("Download"),
                               QStringLiteral("square.and.arrow.down")));
    if (!s.embedded) {
        Button close = button(Tool::close, Look::icon, QStringLiteral("Close preview"), QStringLiteral("xmark"));
        close.shortcut = QStringLiteral("Esc");
        tools.push_back(close);
    }
    return tools;
}

} // namespace corbelia::ViewerTools
