/*
 * Checks which glyph, colour and lettering a file gets from its MIME type and name, how a MIME
 * type is worked out from a name, and how the letters on a document glyph are measured. The glyph
 * rules are run through a table of cases, while the types are compared with a second lookup
 * written out in the test, so they hold for whatever MIME database is installed.
 */
#include "interface/FileGlyph.h"
#include "platform/MimeTypes.h"

#include <QMimeDatabase>
#include <gtest/gtest.h>
#include <thread>

using namespace corbelia;

// Either the type or the name can be enough: "application/pdf" wins over the name "x.bin", and
// "report.pdf" over the general "application/octet-stream". Upper case in either makes no
// difference.
TEST(FileGlyphTest, TheFirstMatchingRuleDecides)
{
    const QColor red(224, 54, 44), green(31, 138, 76), orange(210, 85, 42), blue(43, 111, 214);
    const struct {
        const char* mime;
        const char* name;
        const char* glyph;
        // Empty where the rule gives no colour of its own.
        std::optional<QColor> color;
        bool lettered;
    } cases[] = {
        {"", "Notes.MD", "doc.plaintext", {}, false},
        {"application/octet-stream", "report.pdf", "PDF", red, true},
        {"application/pdf", "x.bin", "PDF", red, true},
        {"", "archive.tar.gz", "archivebox", {}, false},
        {"application/x-7z-compressed", "a", "archivebox", {}, false},
        {"", "README", "document", {}, false},
        {"application/octet-stream", "README", "document", {}, false},
        {"", "data.tsv", "tablecells", green, false},
        {"", "data.csv", "tablecells", green, false},
        {"", "book.xlsx", "X", green, true},
        {"application/vnd.ms-excel.sheet.macroEnabled.12", "b", "X", green, true},
        {"", "slides.pptx", "P", orange, true},
        {"", "letter.rtf", "W", blue, true},
        {"", "letter.odt", "W", blue, true},
        {"application/msword", "a", "W", blue, true},
        {"", "script.py", "curlybraces", {}, false},
        {"application/json", "a", "curlybraces", {}, false},
        {"application/x-yaml", "a", "curlybraces", {}, false},
        {"", "notes.txt", "text.page", {}, false},
        {"IMAGE/PNG", "a", "photo", {}, false},
        {"video/mp4", "a", "film", {}, false},
        {"audio/mpeg", "a", "waveform", {}, false},
        // An image of a zip's name is still an image: the first rule wins.
        {"image/x-zip-preview", "a", "photo", {}, false},
    };
    for (const auto& c : cases) {
        const FileGlyphChoice got = fileGlyph(QString::fromLatin1(c.mime), QString::fromLatin1(c.name));
        EXPECT_EQ(got.text, QString::fromLatin1(c.glyph)) << c.mime << " " << c.name;
        EXPECT_EQ(got.color, c.color) << c.mime << " " << c.name;
        EXPECT_EQ(got.lettered, c.lettered) << c.mime << " " << c.name;
    }
}

TEST(FileGlyphTest, MissingAndEmptyStoredTypes)
{
    // A type that was not stored is worked out from the name, while one stored as empty is handed
    // back empty. Merging the two cases would change what such files report.
    EXPECT_EQ(mimeType(QStringLiteral("README"), std::nullopt), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(mimeType(QStringLiteral("README"), QString()), QString());
    EXPECT_EQ(mimeType(QStringLiteral("script.py"), std::nullopt), QStringLiteral("text/x-python"));
}

// Answers are kept per extension and per thread: asked again, from another
// thread, or in another case, each name still gets what the database says.
TEST(FileGlyphTest, TypesByExtensionAreTheDatabasesOnEveryAskAndThread)
{
    // The names cover one extension twice in different case ("photo.PNG" and "photo again.png"), a
    // double extension, an unknown one and a dot with nothing after it.
    const QStringList names = {QStringLiteral("photo.PNG"),       QStringLiteral("record 1.dat"),
                               QStringLiteral("clip.mkv"),        QStringLiteral("notes.md"),
                               QStringLiteral("archive.tar.gz"),  QStringLiteral("made-up.zzqqxy"),
                               QStringLiteral("photo again.png"), QStringLiteral("trailing.")};
    const auto fromDatabase = [](const QString& name) {
        // A fresh lookup for each name, which shares no kept answers with mimeType.
        QMimeDatabase db;
        const qsizetype dot = name.lastIndexOf(u'.');
        // No dot gives -1, a leading dot 0, and a trailing dot leaves no extension; all three get
        // the general type.
        if (dot <= 0 || dot == name.size() - 1) return QStringLiteral("application/octet-stream");
        // Markdown has a fixed answer, whatever the database calls it.
        if (name.endsWith(QLatin1String(".md"))) return QStringLiteral("text/markdown");
        // Only the part after the last dot counts, in lower case: "archive.tar.gz" is looked up as
        // "x.gz" and "photo.PNG" as "x.png".
        for (const QMimeType& t : db.mimeTypesForFileName(QStringLiteral("x.") + name.mid(dot + 1).toLower()))
            if (t.isValid() && !t.isDefault()) return t.name();
        return QStringLiteral("application/octet-stream");
    };
    QStringList here, again, there;
    for (const QString& name : names) here << mimeType(name);
    for (const QString& name : names) again << mimeType(name);
    std::thread other([&] {
        for (const QString& name : names) there << mimeType(name);
    });
    // The other thread fills "there", so the list may be read only after the join.
    other.join();
    for (qsizetype i = 0; i < names.size(); ++i) {
        EXPECT_EQ(here[i], fromDatabase(names[i])) << names[i].toStdString();
        EXPECT_EQ(again[i], here[i]) << names[i].toStdString();
        EXPECT_EQ(there[i], here[i]) << names[i].toStdString();
    }
    // Two answers written out in full, because the comparisons above would also pass if the lookup
    // and mimeType were wrong in the same way.
    EXPECT_EQ(here[0], QStringLiteral("image/png"));
    EXPECT_EQ(here[5], QStringLiteral("application/octet-stream"));
}

TEST(FileGlyphTest, LettersOfOneAndSeveralCharacters)
{
    // One letter is moved by 0.14 of the size, 17.92 at 128. Three letters at 64 are moved by
    // 0.12, which is 7.68, and drawn closer together by a negative tracking.
    const LetterMetrics one = letteredDocMetrics(QStringLiteral("W"), 128);
    EXPECT_DOUBLE_EQ(one.fontSize, 54);
    EXPECT_DOUBLE_EQ(one.tracking, 0);
    EXPECT_NEAR(one.shift, 128 * 0.14, 1e-9);
    const LetterMetrics pdf = letteredDocMetrics(QStringLiteral("PDF"), 64);
    EXPECT_DOUBLE_EQ(pdf.fontSize, 17);
    EXPECT_DOUBLE_EQ(pdf.tracking, -0.25);
    EXPECT_NEAR(pdf.shift, 64 * 0.12, 1e-9);
}
