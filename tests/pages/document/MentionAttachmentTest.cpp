/*
 * Checks the chip that stands for a mention in a page. The fixture fills the shared library with a
 * folder, an untitled page and a file, and chips are made through a lookup over it. A chip keeps
 * what it was made from, and isCurrent compares that with the lookup it is given. refreshMentions
 * puts chips on the mention characters of a text and leaves one that still fits in place.
 */
#include "library/ItemLookup.h"
#include "library/Library.h"
#include "pages/document/MentionAttachment.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageKeys.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

class MentionAttachmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QHash<QString, Node> nodes;
        Node folder;
        folder.id = QStringLiteral("F");
        folder.kind = NodeKind::folder;
        folder.title = QStringLiteral("Projects");
        folder.color = NodeColor::blue;
        nodes.insert(folder.id, folder);
        Node untitled;
        untitled.id = QStringLiteral("E");
        untitled.kind = NodeKind::page;
        nodes.insert(untitled.id, untitled);
        Node file;
        file.id = QStringLiteral("D");
        file.kind = NodeKind::file;
        file.title = QStringLiteral("report.pdf");
        nodes.insert(file.id, file);
        Library::shared().setNodes(nodes);
    }
    // The library is shared, so nodes left in it would reach other tests.
    void TearDown() override { Library::shared().setNodes({}); }

    // Reads through to the shared library, so a node changed in the middle of a test is seen
    // without a new lookup.
    const LibraryItems items{&Library::shared()};
};

int inkPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) ++count;
    return count;
}

} // namespace

TEST_F(MentionAttachmentTest, TitleGlyphKeyAndWidth)
{
    const auto missing = MentionAttachment::make(QStringLiteral("nope"), QStringLiteral("Old label"), items, false, false);
    EXPECT_EQ(missing->title(), QStringLiteral("Old label"));
    // Each chip shows the glyph of its item as the library knows it, or the
    // glyph of no item.
    const auto glyphOf = [](const QString& id) {
        return MentionAttachment::glyph(Library::shared().node(id), MentionAttachment::glyphSize);
    };
    const QImage none = MentionAttachment::glyph(std::nullopt, MentionAttachment::glyphSize);
    EXPECT_FALSE(missing->glyph().isNull());
    EXPECT_EQ(missing->glyph(), none);

    const auto empty = MentionAttachment::make(QStringLiteral("E"), QStringLiteral("label"), items, false, false);
    // The label stands in only for a missing item. This one is known, so its empty title wins.
    EXPECT_EQ(empty->title(), QString());
    EXPECT_NEAR(empty->bounds().width(), 35.2, 1e-9);
    EXPECT_EQ(empty->glyph(), glyphOf(QStringLiteral("E")));

    const auto file = MentionAttachment::make(QStringLiteral("D"), QString(), items, false, true);
    EXPECT_EQ(file->glyph(), glyphOf(QStringLiteral("D")));
    EXPECT_NE(file->glyph(), none);
    EXPECT_EQ(file->drawnHeight(), 22);

    const auto folder = MentionAttachment::make(QStringLiteral("F"), QString(), items, true, false);
    EXPECT_EQ(folder->glyph(), glyphOf(QStringLiteral("F")));
    EXPECT_NE(folder->glyph(), file->glyph());
    EXPECT_TRUE(folder->isCurrent(items));
    // The chip still holds the blue folder, so once the library's copy is red the chip is no
    // longer current.
    Node changed = *Library::shared().node(QStringLiteral("F"));
    changed.color = NodeColor::red;
    Library::shared().setNode(changed);
    EXPECT_FALSE(folder->isCurrent(items));

    // A chip knows its item only through the items it is made with.
    const auto unknown = MentionAttachment::make(QStringLiteral("F"), QStringLiteral("Kept label"), ItemLookup::none(),
                                                 false, false);
    EXPECT_EQ(unknown->title(), QStringLiteral("Kept label"));
    EXPECT_EQ(unknown->glyph(), none);
    // The answer depends on the lookup asked: the library knows "F", while the empty lookup the
    // chip was made from does not.
    EXPECT_FALSE(unknown->isCurrent(items));
    EXPECT_TRUE(unknown->isCurrent(ItemLookup::none()));
}

TEST_F(MentionAttachmentTest, DrawsHoveredSelectedAndNarrowsInNotes)
{
    const auto chip = MentionAttachment::make(QStringLiteral("F"), QString(), items, false, false);
    const QImage plain = chip->image(false);
    const QImage hovered = chip->image(true);
    // The image has two pixels per unit, rounded up: a width of 35.2 would give 70.4 and so 71
    // pixels.
    EXPECT_EQ(plain.width(), qCeil(chip->bounds().width() * 2));
    EXPECT_GT(inkPixels(plain), 100);
    EXPECT_NE(plain, hovered);
    // Saving an image does not create folders, so this one must exist first. The path is relative
    // to the working directory.
    QDir().mkpath(QStringLiteral("shots"));
    plain.save(QStringLiteral("shots/mention-chip.png"));

    const QRectF wide = chip->notesBounds(1000, 0);
    EXPECT_EQ(wide, chip->bounds());
    // The chip is narrowed to the room left, 60 - 4 = 56. With only 60 - 8 = 52 left it keeps its
    // full width instead.
    const QRectF narrow = chip->notesBounds(60, 4);
    EXPECT_NEAR(narrow.width(), 56, 1e-9);
    EXPECT_EQ(chip->notesBounds(60, 8).width(), chip->bounds().width());
}

TEST_F(MentionAttachmentTest, RefreshMentionsGivesEachCharacterOneChip)
{
    AttributedText text;
    Attributes a;
    a.insert(PageKey::mention, QStringLiteral("F"));
    a.insert(PageKey::mentionLabel, QStringLiteral("Projects"));
    // Both mention characters share one run with equal attributes, so chips must be handed out by
    // character and not by run.
    text.append(QStringLiteral("\uFFFC\uFFFC"), a);
    text.append(QStringLiteral("\n"));
    PageDocument::refreshMentions(text, items, false, false);
    const auto first = attachmentOf<MentionAttachment>(text.attributes(0), PageKey::attachment);
    const auto second = attachmentOf<MentionAttachment>(text.attributes(1), PageKey::attachment);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    PageDocument::refreshMentions(text, items, false, false);
    // Nothing changed in between, so the second pass must keep the same chip rather than build an
    // equal one.
    EXPECT_EQ(attachmentOf<MentionAttachment>(text.attributes(0), PageKey::attachment), first);
}
