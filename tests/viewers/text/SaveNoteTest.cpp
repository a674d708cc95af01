/*
 * Checks what the save note says for a given state of the editing session, and how a finished note
 * looks and answers. The first test hands rows of situations to SaveNote::choose and compares the
 * sentence and link titles that come back, without any widget. The second builds a note from ready
 * content, clicks its links and reads the sentence from its accessible name and from the
 * Announcer, which is shared state holding the last thing announced.
 */
#include "interface/Announcer.h"
#include "viewers/text/SaveNote.h"
#include "viewers/text/TextEditView.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace corbelia;
using Kind = FileEdit::SaveState::Kind;

TEST(SaveNote, TheNoteSaysWhatWentWrongAndOffersTheWaysOut)
{
    // The flags of a situation read in order: editing, file gone, item linked, state of the text
    // edits, drawable, state of the drawings. A row without a text expects no note, and its
    // actions are then not compared.
    const struct {
        const char* name;
        SaveNote::Situation situation;
        std::optional<QString> text;
        QStringList actions;
    } cases[] = {
        {"not editing", {false, true, true, FileEdit::SaveState::conflict(), false, {}}, std::nullopt, {}},
        {"saved", {true, false, false, FileEdit::SaveState::saved(), false, {}}, std::nullopt, {}},
        {"saving", {true, false, false, FileEdit::SaveState::saving(), false, {}}, std::nullopt, {}},
        // The file gone wins over a conflict; only a linked item can be located.
        {"gone, linked", {true, true, true, FileEdit::SaveState::conflict(), false, {}},
         QStringLiteral("This file was deleted or moved in Files. Your edits are only here."),
         {QStringLiteral("Locate…"), QStringLiteral("Download your edits")}},
        {"gone, in the library", {true, true, false, FileEdit::SaveState::idle(), false, {}},
         QStringLiteral("This file was deleted or moved in Files. Your edits are only here."),
         {QStringLiteral("Download your edits")}},
        {"conflict", {true, false, false, FileEdit::SaveState::conflict(), false, {}},
         QStringLiteral("This file changed since you opened it."),
         {QStringLiteral("Save mine anyway"), QStringLiteral("Open their version")}},
        // A failure shows its own sentence instead of the notice.
        {"failure", {true, false, false, FileEdit::SaveState::error(QStringLiteral("The disk is full.")), false, {}},
         QStringLiteral("The disk is full."), {QStringLiteral("Try again")}},
        // Drawings written into the file say the same, while they can be drawn.
        {"drawings conflict",
         {false, false, false, FileEdit::SaveState::idle(), true, FileEdit::SaveState::conflict()},
         QStringLiteral("This file changed since you opened it."),
         {QStringLiteral("Save mine anyway"), QStringLiteral("Open their version")}},
        {"drawings failure",
         {false, false, false, FileEdit::SaveState::idle(), true, FileEdit::SaveState::error(QStringLiteral("No room."))},
         QStringLiteral("No room."), {QStringLiteral("Try again")}},
        {"drawings saving", {false, false, false, FileEdit::SaveState::idle(), true, FileEdit::SaveState::saving()},
         std::nullopt, {}},
        {"drawings, not drawable",
         {false, false, false, FileEdit::SaveState::idle(), false, FileEdit::SaveState::conflict()}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const std::optional<SaveNote::Content> note = SaveNote::choose(c.situation);
        // Both sides must agree on whether there is a note before c.text is dereferenced below. A
        // mismatch ends the whole test here, so later rows do not run.
        ASSERT_EQ(note.has_value(), c.text.has_value()) << c.name;
        if (!note) continue;
        // A message, when set, stands in for the notice: "The disk is full." may come as the
        // message, while a conflict can leave it empty and be read from the notice.
        EXPECT_EQ(note->message.value_or(note->notice), *c.text) << c.name;
        EXPECT_EQ(note->titles(), c.actions) << c.name;
    }
}

TEST(SaveNote, LinksFollowTheSentenceWithDotsBetweenThem)
{
    // The link actions capture these counters by reference, so they are declared before the note
    // and outlive it.
    int saved = 0, opened = 0;
    SaveNote note(SaveNote::Content{std::nullopt, QStringLiteral("This file changed since you opened it."),
                                    {{QStringLiteral("Save mine anyway"), [&] { ++saved; }},
                                     {QStringLiteral("Open their version"), [&] { ++opened; }}}});
    note.resize(700, 40);
    note.show();
    const QList<NoteLink*> links = note.findChildren<NoteLink*>();
    ASSERT_EQ(links.size(), 2);
    int dots = 0;
    // Each comparison adds 0 or 1, so labels holding the sentence count for nothing. Two links
    // need one dot, with none before the first or after the last.
    for (QLabel* label : note.findChildren<QLabel*>()) dots += label->text() == QStringLiteral("·");
    EXPECT_EQ(dots, 1);
    EXPECT_LT(links[0]->x(), links[1]->x());
    // Clicked in reverse order, once each. A link that also ran its neighbour's action would leave
    // a counter at 2.
    links[1]->click();
    links[0]->click();
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(note.accessibleName(), QStringLiteral("This file changed since you opened it."));
    EXPECT_EQ(Announcer::last(), QStringLiteral("This file changed since you opened it."));
}
