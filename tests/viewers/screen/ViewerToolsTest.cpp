/*
 * Pins down the header buttons that plan() works out from a State: which ones appear, in what
 * order, and how each is worded and enabled. Both tests build State values by hand and read the
 * returned Button list, so no window, library or file on disk takes part. The first compares whole
 * lists of titles across kinds of file and modes. The second looks closer at single buttons,
 * mostly the front one, for their tips, symbols and on or off state.
 */
#include "viewers/screen/ViewerTools.h"

#include <gtest/gtest.h>

using namespace corbelia;
using namespace corbelia::ViewerTools;

namespace {

// The buttons as "tool:title" words, disabled ones marked "!".
QStringList words(const std::vector<Button>& plan)
{
    QStringList list;
    // The parentheses matter: + binds tighter than ?:, so without them an enabled button would add
    // an empty string instead of its title.
    for (const Button& b : plan) list << (b.enabled ? QString() : QStringLiteral("!")) + b.title;
    return list;
}

// The common starting point: a default State plus an app name, which is what puts "Open in Viewer"
// into the expected lists.
State readView()
{
    State s;
    s.defaultApp = QStringLiteral("Viewer");
    return s;
}

} // namespace

// Which buttons the cluster shows, in order, for the kinds of file and the
// modes a screen can be in.
TEST(ViewerTools, TheClusterFollowsTheFileAndTheMode)
{
    // Must match the name set in readView(), or nearly every row below fails.
    const QString openIn = QStringLiteral("Open in Viewer");
    State pdf = readView();
    pdf.sketchable = true;
    // Each state is a copy of an earlier one as it stands at that line, so flags add up: dirty
    // ends with editKind 0, editing, markdown and dirty all set. Moving an assignment above or
    // below a copy changes what the later states inherit.
    State drawing = pdf;
    drawing.sketchActive = true;
    drawing.canSaveIntoFile = true;
    State drawn = drawing;
    drawn.hasAnnotations = true;
    State text = readView();
    text.editKind = 0;
    State word = readView();
    word.editKind = 1;
    State draft = word;
    draft.hasDraft = true;
    State big = word;
    big.tooLarge = true;
    State editing = text;
    editing.editing = true;
    State markdown = editing;
    markdown.markdown = true;
    State dirty = markdown;
    dirty.dirty = true;
    // Taken from editing rather than dirty, so Save would be off here even with the file present;
    // the next test sets editedFileGone together with changes.
    State gone = editing;
    gone.editedFileGone = true;
    State missing = text;
    missing.missing = true;
    State pane = text;
    pane.embedded = true;
    State tucked = pane;
    tucked.tucked = true;
    State noApp = readView();
    noApp.defaultApp.reset();
    State tuckedNoApp = noApp;
    tuckedNoApp.embedded = true;
    tuckedNoApp.tucked = true;
    State video = readView();
    video.video = true;
    State references = readView();
    references.hasReferences = true;
    State lightbox = references;
    lightbox.lightbox = true;
    const struct {
        const char* name;
        State state;
        QStringList expected;
    } cases[] = {
        {"a PDF", pdf, {"Sketch", "More", openIn, "Download", "Close preview"}},
        {"drawing, nothing drawn yet", drawing, {"Sketch", "!Save", "More", openIn, "Download", "Close preview"}},
        {"drawn", drawn, {"Sketch", "Save", "More", openIn, "Download", "Close preview"}},
        {"a text file", text, {"Edit", "More", openIn, "Download", "Close preview"}},
        {"a Word file", word, {"Edit as page", "More", openIn, "Download", "Close preview"}},
        {"with a draft", draft, {"Resume editing", "More", openIn, "Download", "Close preview"}},
        {"over the limit", big, {"!Edit as page", "More", openIn, "Download", "Close preview"}},
        {"editing", editing, {"Done", "!Save", "Download", "Close preview"}},
        {"editing Markdown", markdown, {"Source", "Done", "!Save", "Download", "Close preview"}},
        {"with changes", dirty, {"!Source", "Done", "Save", "Download", "Close preview"}},
        {"the file went away", gone, {"Done", "!Save", "Download your edits", "Close preview"}},
        {"missing", missing, {"Close preview"}},
        {"in a pane", pane, {"Edit", "More", openIn, "Download"}},
        // Tucked, the More menu carries Download and the Open in rows.
        {"tucked", tucked, {"Edit", "More"}},
        {"tucked without an app", tuckedNoApp, {"More", "Open in its app"}},
        {"no app, not tucked", noApp, {"Open in its app", "Download", "Close preview"}},
        {"a video", video, {"!Picture in Picture", "More", openIn, "Download", "Close preview"}},
        {"references", references, {"References", "More", openIn, "Download", "Close preview"}},
        {"no references in a lightbox", lightbox, {"More", openIn, "Download", "Close preview"}},
    };
    // Whole lists are compared, so an extra, lost or reordered button fails the row, and the
    // remaining rows still run.
    for (const auto& c : cases) EXPECT_EQ(words(plan(c.state)), c.expected) << c.name;
}

TEST(ViewerTools, ButtonsSayWhyTheyAreOffAndWhatTheyDo)
{
    State big;
    big.editKind = 1;
    big.tooLarge = true;
    // front() is the edit button here because nothing that comes before it, such as Sketch, is
    // switched on.
    const Button word = plan(big).front();
    EXPECT_EQ(word.tooltip, QStringLiteral("Documents over 16 MB open read only"));
    big.editKind = 0;
    EXPECT_EQ(plan(big).front().tooltip, QStringLiteral("Files over 2 MB open read only"));

    State markdown;
    markdown.editKind = 0;
    markdown.editing = true;
    markdown.markdown = true;
    const struct {
        bool dirty;
        bool source;
        const char* title;
        const char* tip;
    } switches[] = {
        {false, false, "Source", "Edit the Markdown source"},
        {false, true, "Rendered", "Edit as it reads"},
        {true, false, "Source", "Save first to switch"},
    };
    // One State serves all rows, so both flags are set anew each round. The title names the form
    // to switch to: with markdownSource true it reads "Rendered". Unsaved changes keep the title
    // but turn the button off and replace its tip.
    for (const auto& c : switches) {
        markdown.dirty = c.dirty;
        markdown.markdownSource = c.source;
        const Button toggle = plan(markdown).front();
        EXPECT_EQ(toggle.title, QString::fromUtf8(c.title));
        EXPECT_EQ(toggle.tooltip, QString::fromUtf8(c.tip));
        EXPECT_EQ(toggle.enabled, !c.dirty);
    }

    // Save is on only with changes, not while saving, asking or when the file went.
    State edit;
    edit.editKind = 0;
    edit.editing = true;
    // Gives false both for a disabled Save and for a plan with no Save at all.
    auto saveOn = [](State s) {
        for (const Button& b : plan(s))
            if (b.tool == Tool::save) return b.enabled;
        return false;
    };
    // Set before the copies below, so each of them differs from a state where Save is on by a
    // single flag.
    edit.dirty = true;
    EXPECT_TRUE(saveOn(edit));
    State saving = edit;
    saving.saving = true;
    State asking = edit;
    asking.asking = true;
    State gone = edit;
    gone.editedFileGone = true;
    for (const State& s : {saving, asking, gone}) EXPECT_FALSE(saveOn(s));

    // Narrow screens draw Sketch and Edit as icons; a picture in picture shows its state.
    State narrow;
    narrow.narrow = true;
    narrow.sketchable = true;
    // The same flag is expected back as the button's active mark.
    narrow.sketchActive = true;
    EXPECT_EQ(plan(narrow).front().look, Look::icon);
    EXPECT_TRUE(plan(narrow).front().active);
    State pip;
    pip.video = true;
    // Without this flag the video row above expects a disabled "Picture in Picture"; with it the
    // button is on and offers the way back.
    pip.pipActive = true;
    const Button glyph = plan(pip).front();
    EXPECT_EQ(glyph.title, QStringLiteral("Bring back from Picture in Picture"));
    EXPECT_EQ(glyph.symbol, QStringLiteral("pip.exit"));
    EXPECT_TRUE(glyph.enabled);
}
