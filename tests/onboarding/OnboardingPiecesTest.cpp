/*
 * Checks the small parts of the onboarding screens, mostly as tables that feed a static function
 * one input per row and compare the text, number or enum value it returns. Proposals and
 * connection states are built by hand, so no folder is scanned and no account is asked. Two tests
 * go further: the key check also saves through the shared flow, and the last one shows a real
 * folder dialog and measures it. Expected texts contain grouped numbers, which is why the fixture
 * fixes the default locale.
 */
#include "interface/Announcer.h"
#include "onboarding/AIRow.h"
#include "onboarding/FolderPicker.h"
#include "onboarding/Onboarding.h"
#include "onboarding/OnboardingPieces.h"
#include "onboarding/OnboardingScreen.h"
#include "onboarding/ReviewRow.h"
#include "onboarding/ReviewText.h"
#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corbelia::test {

namespace {

using Folder = MacScan::Proposal::Folder;

// Builds a proposed folder whose id equals its name, with made-up paths: folder("Work", 2) holds
// /x/Work/0.pdf and /x/Work/1.pdf. A value in `into` makes it a folder whose files go into an
// existing one.
Folder folder(const QString& name, int files, std::optional<QString> into = std::nullopt)
{
    Folder out;
    out.id = name;
    out.name = name;
    for (int i = 0; i < files; ++i) out.files.append(QStringLiteral("/x/%1/%2.pdf").arg(name).arg(i));
    out.into = std::move(into);
    return out;
}

class OnboardingPieces : public ::testing::Test {
protected:
    // US English gives "1,234" whatever the machine's language. The default locale is
    // process-wide, so it is put back after each test.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

} // namespace

TEST_F(OnboardingPieces, AvatarShowsTheFirstCharacterUpperCased)
{
    // The name is trimmed first, and a blank one shows a question mark. The initial is a whole
    // visible character, not one code unit: the emoji joined from several code points stays in one
    // piece. Upper-casing can lengthen it, as ß becomes SS.
    const struct {
        QString name;
        QString initial;
    } cases[] = {
        {QString(), QStringLiteral("?")},
        {QStringLiteral(" \t "), QStringLiteral("?")},
        {QStringLiteral("  ada"), QStringLiteral("A")},
        {QStringLiteral("élodie"), QStringLiteral("É")},
        {QStringLiteral("ßx"), QStringLiteral("SS")},
        {QStringLiteral("👩🏽‍💻 dev"), QStringLiteral("👩🏽‍💻")},
    };
    for (const auto& c : cases) EXPECT_EQ(Avatar::initial(c.name), c.initial) << c.name.toStdString();
    EXPECT_DOUBLE_EQ(Avatar::letterSize(80), 80 * 0.42 * 1.1);
}

TEST_F(OnboardingPieces, ProgressAndBarMeasureAndNameThemselves)
{
    // The position counts from 0 but is spoken from 1: position 0 fills 14 and reads "Step 1 of
    // 4", position 3 fills 56.
    for (int at = 0; at < 4; ++at) {
        EXPECT_DOUBLE_EQ(Progress::fillWidth(at), 14.0 * (at + 1));
        EXPECT_EQ(Progress::label(at), QStringLiteral("Step %1 of 4").arg(at + 1));
    }
    // The width is 300 times the fraction, held between 9 and 300: 0.01 would give 3 and is raised
    // to 9, while 1.2 would give 360 and is cut to 300. The label drops decimals instead of
    // rounding, so 0.456 reads 45, and it isn't capped, so 1.2 reads 120.
    const struct {
        double fraction;
        double width;
        QString label;
    } cases[] = {
        {0, 9, QStringLiteral("0 percent")},      {0.01, 9, QStringLiteral("1 percent")},
        {0.03, 9, QStringLiteral("3 percent")},   {0.456, 136.8, QStringLiteral("45 percent")},
        {0.5, 150, QStringLiteral("50 percent")}, {1, 300, QStringLiteral("100 percent")},
        {1.2, 300, QStringLiteral("120 percent")},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(Bar::fillWidth(c.fraction), c.width, 1e-9) << c.fraction;
        EXPECT_EQ(Bar::label(c.fraction), c.label);
    }
    // Without a fraction there is no number to speak, so the label is a plain word.
    EXPECT_EQ(Bar::label(std::nullopt), QStringLiteral("Working"));
}

TEST_F(OnboardingPieces, ReviewRowsCountTheirFilesAndIndentByDepth)
{
    // Zero files give an empty text, not "0 files".
    EXPECT_EQ(ReviewRow::countText(0), QString());
    EXPECT_EQ(ReviewRow::countText(1), QStringLiteral("1 file"));
    EXPECT_EQ(ReviewRow::countText(1234), QStringLiteral("1,234 files"));
    // The inset is 14 plus 24 for each level: depth 2 gives 14 + 48 = 62.
    EXPECT_EQ(ReviewRow::contentInset(0), 14);
    EXPECT_EQ(ReviewRow::contentInset(1), 38);
    EXPECT_EQ(ReviewRow::contentInset(2), 62);
}

TEST_F(OnboardingPieces, TheKeyCheckTrimsAndRefusesWhatIsNoKey)
{
    const QString body = QStringLiteral("abcdefghijklmn"); // 7 + 14 = 21 characters
    // The rows sit on both sides of each rule: 21 characters pass and 20 don't, a space inside is
    // refused, and so is another prefix of the same length.
    const struct {
        QString key;
        bool accepted;
    } cases[] = {
        {Onboarding::keyPrefix() + body, true},
        {Onboarding::keyPrefix() + body.left(13), false}, // 20 characters
        {Onboarding::keyPrefix() + QStringLiteral("abcdefg hijklmn"), false},
        {QStringLiteral("sk-pro-") + body, false},
        {QString(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(Onboarding::keyAccepted(c.key), c.accepted) << c.key.toStdString();

    // Saving trims the draft first; with the keychain left alone (test runs)
    // a good key is refused by the store, a bad one by the check, and the
    // draft stays as typed either way.
    qputenv("CORBELIA_LIBRARY", "/nonexistent");
    Onboarding& flow = Onboarding::shared();
    // Spaces in front and a line break behind, as a paste may bring them. keyAccepted() refuses a
    // key with a space inside, so the trimming has to come before the check.
    const QString pasted = QStringLiteral("  ") + Onboarding::keyPrefix() + body + QStringLiteral("\n");
    flow.setKeyDraft(pasted);
    flow.saveKey();
    // Shown and announced in this platform's words.
    const QString failure = QStringLiteral("Couldn’t save the key in your keyring. Try again.");
    // The message about the keyring, not the key hint, shows that the trimmed key passed the check
    // and failed at the store.
    EXPECT_EQ(flow.keyProblem(), failure);
    EXPECT_EQ(Announcer::last(), failure);
    EXPECT_FALSE(flow.keySaved());
    EXPECT_EQ(flow.keyDraft(), pasted);
    flow.setKeyDraft(Onboarding::keyPrefix() + QStringLiteral("short"));
    flow.saveKey();
    EXPECT_EQ(flow.keyProblem(), Onboarding::keyHint());
    // Forgetting clears the message and the draft together, while keyAsked() is true afterwards.
    flow.forgetKey();
    EXPECT_EQ(flow.keyProblem(), std::nullopt);
    EXPECT_TRUE(flow.keyAsked());
    EXPECT_EQ(flow.keyDraft(), QString());
    // The variable belongs to the whole process, so it is removed before other tests run.
    qunsetenv("CORBELIA_LIBRARY");
}

TEST_F(OnboardingPieces, TheToolCountsAsSignedInOnlyWithAnAccountEntry)
{
    QTemporaryDir dir;
    // What counts is that the top-level object has the entry, whatever its value: null is enough.
    // An array holding such an object, text that isn't JSON and an empty file all read as not
    // signed in.
    const struct {
        const char* text;
        bool signedIn;
    } cases[] = {
        {R"({"oauthAccount": {"emailAddress": "a@b.c"}})", true},
        {R"({"oauthAccount": null, "theme": "dark"})", true},
        {R"({"theme": "dark"})", false},
        {R"([{"oauthAccount": 1}])", false},
        {"not json", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral(".claude.json"));
        QFile file(path);
        // The same path is written anew for each case, so the old content has to go first.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        // Closing flushes the buffered text to disk, so that signedIn(), which opens the path
        // itself, reads all of it.
        file.close();
        EXPECT_EQ(Onboarding::signedIn(path), c.signedIn) << c.text;
    }
    EXPECT_FALSE(Onboarding::signedIn(dir.filePath(QStringLiteral("missing.json"))));
}

TEST_F(OnboardingPieces, TheConnectionCardFollowsTheConnectionState)
{
    using T = AIRow::Trailing;
    using B = AIRow::Below;
    // The state's values are, in order: the tool is there, signed in or not (empty while
    // checking), a key is stored, and the key field is asked for. A missing tool outranks the
    // rest, even a sign-in and a key. A stored key comes next and gives the same card whether the
    // sign-in is refused or still being checked. The last value swaps what stands below for the
    // key field.
    const struct {
        AIRow::State state;
        QString status;
        T trailing;
        B below;
    } cases[] = {
        {{false, true, true, false}, QStringLiteral("Needs Claude Code on this computer (free with a Claude account)"),
         T::getClaudeCode, B::otherVendors},
        {{true, std::nullopt, false, false}, QStringLiteral("Checking Claude Code…"), T::spinner, B::otherVendors},
        {{true, std::nullopt, false, true}, QStringLiteral("Checking Claude Code…"), T::spinner, B::keySave},
        {{true, true, false, false}, QStringLiteral("Signed in with Claude Code"), T::connected, B::askLinkAndOtherVendors},
        {{true, true, false, true}, QStringLiteral("Signed in with Claude Code"), T::connected, B::keySave},
        {{true, false, false, false},
         QStringLiteral("Sign in to Claude Code (run claude in a terminal), or paste an API key"), T::nothing, B::keySave},
        {{true, false, true, false}, QStringLiteral("Claude Code, with your API key"), T::connected, B::keySaveAndRemove},
        {{true, std::nullopt, true, false}, QStringLiteral("Claude Code, with your API key"), T::connected,
         B::keySaveAndRemove},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AIRow::status(c.state), c.status);
        EXPECT_EQ(AIRow::trailing(c.state), c.trailing) << c.status.toStdString();
        EXPECT_EQ(AIRow::below(c.state), c.below) << c.status.toStdString();
    }
}

TEST_F(OnboardingPieces, TheReviewPageSaysWhatWasFoundSentenceBySentence)
{
    MacScan::Proposal empty;
    MacScan::Proposal already;
    already.already = 1;
    MacScan::Proposal manyAlready;
    manyAlready.already = 1234;
    // The counts are independent of the file list: 1,240 looked at although the folder holds 3.
    // `cut` names the folders of which just the first 5,000 files were taken.
    MacScan::Proposal fresh;
    fresh.folders = {folder(QStringLiteral("Downloads"), 3)};
    fresh.looked = 1240;
    fresh.already = 1;
    fresh.cut = {QStringLiteral("Downloads")};
    MacScan::Proposal into;
    into.folders = {folder(QStringLiteral("Work"), 2, QStringLiteral("w")), folder(QStringLiteral("Notes"), 1, QStringLiteral("n"))};
    into.looked = 3;
    into.already = 2;
    into.cut = {QStringLiteral("A"), QStringLiteral("B")};
    // Adding Trips, which has no `into`, is enough to turn the heading from "New files to add"
    // into "Here’s a first layout".
    MacScan::Proposal mixed = into;
    mixed.folders.append(folder(QStringLiteral("Trips"), 4));
    // How many files go into existing folders, and the titles of those folders. This is passed
    // next to the proposal, so the last row can combine folders that have an `into` with no
    // titles: the heading stays "New files to add", but the text falls back to the general
    // sentence.
    const Onboarding::IntoExisting none;
    const Onboarding::IntoExisting both{3, {QStringLiteral("Work"), QStringLiteral("Notes")}};
    const Onboarding::IntoExisting one{1, {QStringLiteral("Notes")}};
    // No proposal and an empty one read the same. The number of roots picks "that folder" or
    // "those folders", and the counts pick singular or plural for each sentence on its own.
    const struct {
        std::optional<MacScan::Proposal> proposal;
        int roots;
        Onboarding::IntoExisting into;
        ReviewText::Heading heading;
    } cases[] = {
        {std::nullopt, 1, none,
         {QStringLiteral("Nothing to bring in"),
          QStringLiteral("Corbelia looks for documents, PDFs, slides, sheets, pictures and notes, and found none in that "
                         "folder. You can start fresh and add things as you go.")}},
        {empty, 2, none,
         {QStringLiteral("Nothing to bring in"),
          QStringLiteral("Corbelia looks for documents, PDFs, slides, sheets, pictures and notes, and found none in those "
                         "folders. You can start fresh and add things as you go.")}},
        {already, 1, none,
         {QStringLiteral("Already in your library"),
          QStringLiteral("The file found in that folder is in your library already, so there’s nothing new to add.")}},
        {manyAlready, 3, none,
         {QStringLiteral("Already in your library"),
          QStringLiteral("The 1,234 files found in those folders are in your library already, so there’s nothing new "
                         "to add.")}},
        {fresh, 1, none,
         {QStringLiteral("Here’s a first layout"),
          QStringLiteral("1,240 files looked at. Untick what you’d rather leave out. The one already in your library "
                         "isn’t listed. Only the first 5,000 files in Downloads are here: drag the folder onto the canvas "
                         "later to add all of it.")}},
        {into, 2, both,
         {QStringLiteral("New files to add"),
          QStringLiteral("3 new files will go into “Work” and “Notes”. The 2 already in your library aren’t listed. Only "
                         "the first 5,000 files in A and B are here: drag those folders onto the canvas later to add all "
                         "of them.")}},
        {mixed, 2, one,
         {QStringLiteral("Here’s a first layout"),
          QStringLiteral("1 new file will go into “Notes”, and the rest into a new layout. The 2 already in your library "
                         "aren’t listed. Only the first 5,000 files in A and B are here: drag those folders onto the "
                         "canvas later to add all of them.")}},
        {into, 2, none,
         {QStringLiteral("New files to add"),
          QStringLiteral("3 files looked at. Untick what you’d rather leave out. The 2 already in your library aren’t "
                         "listed. Only the first 5,000 files in A and B are here: drag those folders onto the canvas "
                         "later to add all of them.")}},
    };
    for (const auto& c : cases) {
        const ReviewText::Heading got = ReviewText::review(c.proposal, c.roots, c.into);
        EXPECT_EQ(got.title, c.heading.title);
        EXPECT_EQ(got.subtitle, c.heading.subtitle);
    }
    // Folders are named by the last part of their path, and the slash at the end of "/h/Desktop/"
    // doesn't leave an empty name.
    EXPECT_EQ(ReviewText::looking(1204, {QStringLiteral("/h/Documents"), QStringLiteral("/h/Desktop/"),
                                         QStringLiteral("/h/Downloads")}),
              QStringLiteral("1,204 files looked at in Documents, Desktop, and Downloads."));
    EXPECT_EQ(ReviewText::looking(1, {QStringLiteral("/h/Documents")}), QStringLiteral("1 file looked at in Documents."));
    EXPECT_EQ(ReviewText::looking(0, {QStringLiteral("/h/A")}), QStringLiteral("0 files looked at in A."));
    // With nothing ticked the title drops the number instead of saying 0.
    EXPECT_EQ(ReviewText::addTitle(0), QStringLiteral("Add files"));
    EXPECT_EQ(ReviewText::addTitle(1), QStringLiteral("Add 1 file"));
    EXPECT_EQ(ReviewText::addTitle(12345), QStringLiteral("Add 12,345 files"));
}

TEST_F(OnboardingPieces, TheScreenLaysOutByTheWindowsSize)
{
    // Below a height of 700 the layout turns compact, with a smaller icon and margins; 700 itself
    // is still roomy. The column is the width less 64, at most 462 and never below 0: 400 gives
    // 336, and 50 would give -14 and is held at 0.
    const struct {
        QSizeF size;
        bool compact;
        double icon, column, top, bottom;
    } cases[] = {
        {{1200, 700}, false, 64, 462, 83.6, 83.6},
        {{1200, 699}, true, 52, 462, 70.4, 17.6},
        {{400, 800}, false, 64, 336, 83.6, 83.6},
        {{50, 800}, false, 64, 0, 83.6, 83.6},
    };
    for (const auto& c : cases) {
        const OnboardingScreen::Layout layout = OnboardingScreen::layoutFor(c.size);
        EXPECT_EQ(layout.compact, c.compact);
        EXPECT_DOUBLE_EQ(layout.iconSize, c.icon);
        EXPECT_DOUBLE_EQ(layout.column, c.column);
        EXPECT_NEAR(layout.top, c.top, 1e-9);
        EXPECT_NEAR(layout.bottom, c.bottom, 1e-9);
    }
    using S = Onboarding::Step;
    // Indexed by the numeric value of Step, so reordering or inserting steps means changing this
    // table. The eight steps share stages 0 to 3, the positions Progress is tested with.
    const int stages[] = {0, 1, 2, 2, 2, 2, 3, 3};
    for (int s = 0; s < 8; ++s) EXPECT_EQ(OnboardingScreen::stage(static_cast<S>(s)), stages[s]);
}

} // namespace corbelia::test

namespace corbelia::test {

// The folder picker says what to pick inside the dialog, above the folders,
// not only in a title a bare desktop never shows; it picks several folders.
TEST_F(OnboardingPieces, TheFolderPickerSaysWhatToPickInsideTheDialog)
{
    FolderPicker picker;
    picker.resize(720, 480);
    picker.show();
    // Lets the dialog be shown and laid out; before that the sizes and positions read below would
    // mean little.
    QCoreApplication::processEvents();
    QLabel* prompt = picker.findChild<QLabel*>(QStringLiteral("FolderPickerPrompt"));
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->text(), QStringLiteral("Pick the folders to look through. Nothing in them is moved or changed."));
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_GT(prompt->height(), 0);
    EXPECT_TRUE(picker.rect().contains(prompt->geometry())) << "inside the dialog";
    // Above the list of folders.
    for (QAbstractItemView* view : picker.findChildren<QAbstractItemView*>()) {
        // A file dialog keeps several views and hides those not in use, whose positions and
        // selection mode don't matter here.
        if (!view->isVisible()) continue;
        // Both corners are mapped to the dialog because the widgets can have different parents,
        // whose coordinates can't be compared directly.
        EXPECT_LT(prompt->mapTo(&picker, QPoint(0, 0)).y(), view->mapTo(&picker, QPoint(0, 0)).y());
        EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    }
    // Directory mode by itself is about folders, not about how many: picking several rests on the
    // extended selection checked in the loop above.
    EXPECT_EQ(picker.fileMode(), QFileDialog::Directory);
    picker.grab().save(shotPath(QStringLiteral("onboarding-folder-picker")));
}

} // namespace corbelia::test
