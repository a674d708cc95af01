/*
 * Checks the conversion between a file's bytes and the LF-only text an editor works on. decode
 * gives the text, the shape (encoding, mark and line ending) and the content as found. From there
 * two ways lead back to bytes: data writes the whole text with the shape's one ending, while edit
 * followed by encode changes just what was typed. Bytes that cannot be edited make decode throw,
 * and a helper turns that into an optional so refusals fit in a table.
 */
#include "library/Library.h"
#include "viewers/text/TextShape.h"

#include <gtest/gtest.h>

using namespace corbelia;

namespace {

using Encoding = TextShape::Encoding;

// With both ending flags false the shape means LF; with both true, CR LF wins over CR, as the edit
// and label cases show.
TextShape shape(Encoding encoding, bool bom, bool crlf = false, bool cr = false)
{
    return TextShape{encoding, bom, crlf, cr};
}

// The bytes come from data itself, mark included, so cases built here check that decode undoes
// data. The cases with literal bytes pin down the form on disk.
QByteArray utf16(const QString& text, bool little)
{
    return TextShape{little ? Encoding::utf16le : Encoding::utf16be, true, false, false}.data(text);
}

// Returns nullopt when decode accepts the bytes. An exception of another type is not caught and
// fails the test.
std::optional<QString> refusal(const QByteArray& bytes)
{
    try {
        TextShape::decode(bytes);
    } catch (const Library::SaveError& error) {
        return error.errorDescription();
    }
    return std::nullopt;
}

} // namespace

// Files with uniform endings come back byte for byte after decode and encode,
// whatever their encoding and mark.
TEST(TextShape, UniformFilesRoundTripByteForByte)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        TextShape expected;
        QString text;
    };
    // The emoji lies outside the basic plane: four bytes in UTF-8, a surrogate pair in UTF-16.
    const QString accents = QStringLiteral("caf\u00e9 \U0001F600\nna\u00efve\n");
    // The length is given because the bytes contain NULs; without it the array would end after the
    // first "a".
    const QByteArray crlfUtf16le = QByteArray::fromHex("fffe") + QByteArray("a\0\r\0\n\0b\0\r\0\n\0", 12);
    // An empty file and one holding just a mark both decode to empty text, so the shape's bom flag
    // alone tells them apart when writing. Where two marks stand in a row, the first goes into the
    // flag and the second stays as U+FEFF in the text, or three bytes would be lost.
    const std::vector<Case> cases = {
        {"empty", QByteArray(), shape(Encoding::utf8, false), QString()},
        {"mark only", QByteArray("\xEF\xBB\xBF"), shape(Encoding::utf8, true), QString()},
        {"utf8 lf", accents.toUtf8(), shape(Encoding::utf8, false), accents},
        {"utf8 bom crlf", QByteArray("\xEF\xBB\xBF") + "one\r\ntwo\r\n", shape(Encoding::utf8, true, true),
         QStringLiteral("one\ntwo\n")},
        {"utf8 cr", QByteArray("a\rb\rc"), shape(Encoding::utf8, false, false, true), QStringLiteral("a\nb\nc")},
        {"utf16le crlf", crlfUtf16le, shape(Encoding::utf16le, true, true), QStringLiteral("a\nb\n")},
        {"utf16le", utf16(accents, true), shape(Encoding::utf16le, true), accents},
        {"utf16be", utf16(accents, false), shape(Encoding::utf16be, true), accents},
        {"no break", QByteArray("x"), shape(Encoding::utf8, false), QStringLiteral("x")},
        {"second mark stays text", QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFz"), shape(Encoding::utf8, true),
         QStringLiteral("\uFEFFz")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextShape::Decoded decoded = TextShape::decode(c.bytes);
        EXPECT_EQ(decoded.shape, c.expected);
        EXPECT_EQ(decoded.text, c.text);
        EXPECT_FALSE(decoded.text.contains(u'\r'));
        EXPECT_EQ(decoded.shape.data(decoded.text), c.bytes);
    }
}

// An edit is written in the file's own form: a UTF-16 file stays UTF-16 with
// its mark, CR LF stays CR LF.
TEST(TextShape, EditsAreWrittenInTheFileOwnForm)
{
    const QString edited = QStringLiteral("first\nsecond \u00e9\n");
    struct Case {
        TextShape shape;
        QByteArray expected;
    };
    // The little-endian bytes are taken from the string's own memory, which holds on a
    // little-endian machine; size() counts two-byte units, hence the doubling. In the big-endian
    // hex the literal is split in the middle of the unit 000d.
    const std::vector<Case> cases = {
        {shape(Encoding::utf8, false), edited.toUtf8()},
        {shape(Encoding::utf8, true, true), QByteArray("\xEF\xBB\xBF") + "first\r\nsecond \xC3\xA9\r\n"},
        {shape(Encoding::utf16le, true, true),
         QByteArray::fromHex("fffe") +
             QByteArray(reinterpret_cast<const char*>(QStringLiteral("first\r\nsecond \u00e9\r\n").utf16()),
                        2 * QStringLiteral("first\r\nsecond \u00e9\r\n").size())},
        {shape(Encoding::utf16be, true, false, true),
         QByteArray::fromHex("feff0066006900720073007400"
                             "0d007300650063006f006e0064002000e9000d")},
        {shape(Encoding::utf8, false, true, true), QByteArray("first\r\nsecond \xC3\xA9\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape.label().toStdString());
        EXPECT_EQ(c.shape.data(edited), c.expected);
        // Just the text is compared. Bytes with CR LF breaks cannot tell a shape with both flags
        // set from one with crlf alone, as in the last case.
        const TextShape::Decoded back = TextShape::decode(c.expected);
        EXPECT_EQ(back.text, edited);
    }
}

// Mixed endings are counted, the winner written back for every break; ties
// go to LF, and a CR against CR LF tie goes to CR LF.
TEST(TextShape, MixedEndingsAreWrittenInTheWinningConvention)
{
    struct Case {
        QByteArray bytes;
        bool crlf, cr;
        QByteArray written;
    };
    // A CR followed by LF counts as one CR LF. In "a\rb\rc\nd\r\n" that gives two CR, one LF and
    // one CR LF, so CR wins and is written for all four breaks.
    const std::vector<Case> cases = {
        {"a\r\nb\r\nc\n", true, false, "a\r\nb\r\nc\r\n"},
        {"a\r\nb\n", false, false, "a\nb\n"},
        {"a\rb\rc", false, true, "a\rb\rc"},
        {"a\r\nb\rc", true, false, "a\r\nb\r\nc"},
        {"a\rb\rc\nd\r\n", false, true, "a\rb\rc\rd\r"},
        {"a\nb\rc\r\n", false, false, "a\nb\nc\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        const TextShape::Decoded decoded = TextShape::decode(c.bytes);
        EXPECT_EQ(decoded.shape.crlf, c.crlf);
        EXPECT_EQ(decoded.shape.cr, c.cr);
        EXPECT_FALSE(decoded.text.contains(u'\r'));
        EXPECT_EQ(decoded.shape.data(decoded.text), c.written);
    }
}

// The editor writes an edit into the file as found: the bytes around it stay
// as they were, odd line endings and separators included, and the breaks
// typed take the file's own ending.
TEST(TextShape, AnEditIsWrittenIntoTheFileAsFound)
{
    // In "a\r\nb\rc" the endings tie, so a newly typed break becomes CR LF while the lone CR
    // before c stays. The editor shows a paragraph separator as a line break, yet its three bytes
    // survive an edit beside it. The literals are split before "b" because b is a hex digit and
    // would be read into the escape.
    const struct {
        const char* name;
        QByteArray bytes;
        QString edited; // as the editor shows it
        QByteArray written;
    } cases[] = {
        {"nothing typed", "a\r\nb\rc\n", QStringLiteral("a\nb\nc\n"), "a\r\nb\rc\n"},
        {"a letter beside a lone CR", "a\r\nb\rc", QStringLiteral("a\nbx\nc"), "a\r\nbx\rc"},
        {"a break beside another", "a\r\nb\rc", QStringLiteral("a\n\nb\nc"), "a\r\n\r\nb\rc"},
        {"a lone CR deleted", "a\r\nb\rc\r\n", QStringLiteral("a\nbc\n"), "a\r\nbc\r\n"},
        {"paragraph separator", "a\xE2\x80\xA9" "b", QStringLiteral("a\nbx"), "a\xE2\x80\xA9" "bx"},
        {"no-break space", "one\xC2\xA0two", QStringLiteral("one\u00A0two!"), "one\xC2\xA0two!"},
        {"mark kept", "\xEF\xBB\xBFhi", QStringLiteral("hi!"), "\xEF\xBB\xBFhi!"},
        {"all replaced", "a\rb", QStringLiteral("z"), "z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TextShape::Decoded decoded = TextShape::decode(c.bytes);
        // Unlike text, found still has the original breaks, so encoding it untouched must give the
        // same bytes even where endings are mixed.
        EXPECT_EQ(decoded.shape.encode(decoded.found), c.bytes);
        EXPECT_EQ(decoded.shape.encode(decoded.shape.edit(decoded.found, c.edited)), c.written);
    }
}

TEST(TextShape, FilesThatCannotBeEditedAreRefusedWithTheirSentence)
{
    const QString encoding = TextShape::encodingRefusal();
    const QString binary = TextShape::binaryRefusal();
    EXPECT_EQ(encoding, QStringLiteral("This file isn’t in a text encoding that can be edited here. Open it in its "
                                       "app to edit it."));
    EXPECT_EQ(binary, QStringLiteral("This file contains binary data. Open it in its app to edit it."));
    // The NUL sits in the middle of three megabytes, so looking at just the start or the end of
    // the file would miss it.
    QByteArray huge(3 * 1024 * 1024, 'x');
    huge[1500000] = '\0';
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> refusal;
    };
    // NUL bytes are valid UTF-8, so unmarked UTF-16 is refused as binary and not for its encoding.
    // With a mark, a whole zero unit is what counts: 0041 is a plain A, 0000 is binary. C0 AF is a
    // slash spelt in two bytes, ED A0 80 is the surrogate D800, and in the lone surrogate case
    // D800 is followed by 0041 and not by its second half.
    const std::vector<Case> cases = {
        {"latin-1 letter", QByteArray("\xE9"), encoding},
        {"utf-16 without mark", QByteArray("h\0i\0", 4), binary},
        {"one nul among megabytes", huge, binary},
        {"cut sequence at the end", QByteArray("ok \xE2\x82"), encoding},
        {"overlong slash", QByteArray("\xC0\xAF"), encoding},
        {"encoded surrogate", QByteArray("\xED\xA0\x80"), encoding},
        {"odd utf-16 body", QByteArray::fromHex("fffe6100" "62"), encoding},
        {"lone utf-16 surrogate", QByteArray::fromHex("fffe00d84100"), encoding},
        {"nul in utf-16", QByteArray::fromHex("feff00000041"), binary},
        {"mark shorter than a mark", QByteArray("\xEF\xBB"), encoding},
        {"plain text", QByteArray("fine\n"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.bytes), c.refusal);
    }
}

TEST(TextShape, LabelsNameEncodingAndEndings)
{
    const QString dot = QStringLiteral(" \u00b7 ");
    struct Case {
        TextShape shape;
        QString label;
    };
    // The mark is named for UTF-8, where it is optional; the UTF-16 labels leave it out although
    // their shapes have it.
    const std::vector<Case> cases = {
        {shape(Encoding::utf8, false), QStringLiteral("UTF-8") + dot + QStringLiteral("LF")},
        {shape(Encoding::utf8, true, true), QStringLiteral("UTF-8 with BOM") + dot + QStringLiteral("CRLF")},
        {shape(Encoding::utf16le, true, false, true), QStringLiteral("UTF-16 LE") + dot + QStringLiteral("CR")},
        {shape(Encoding::utf16be, true), QStringLiteral("UTF-16 BE") + dot + QStringLiteral("LF")},
        {shape(Encoding::utf8, false, true, true), QStringLiteral("UTF-8") + dot + QStringLiteral("CRLF")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.shape.label(), c.label);
}
