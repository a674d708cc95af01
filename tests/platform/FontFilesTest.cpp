/*
 * Checks which packed font files packedCopies picks out of hand-written lists of faces, and what
 * fontconfig lists before and after preferPlainFiles. The first part looks at no installed fonts.
 * The second works on fontconfig's current configuration, which the whole process shares, and
 * needs Material Icons installed as three files and Inter as at least one.
 */
#include "platform/FontFiles.h"

#include <QFile>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

using Face = FontFiles::Face;

// The copies are compared as a vector, so their order counts too: they are expected in the order
// in which the faces name them.
struct Case {
    const char* name;
    std::vector<Face> faces;
    std::vector<QString> copies;
};

const QString ttf = QStringLiteral("/fonts/truetype/icons/Icons-Regular.ttf");
const QString woff = QStringLiteral("/fonts/woff/icons/Icons-Regular.woff");
const QString woff2 = QStringLiteral("/fonts/woff/icons/Icons-Regular.woff2");

TEST(FontFiles, PackedCopiesOfPlainFacesAreLeftOut)
{
    // A packed file counts as a copy only if a plain face agrees in family, style and number. In
    // the first case all three files are Icons, Regular, 0, so both packed ones are expected; in
    // the second no plain face is there, and dropping the packed one would lose the font.
    const std::vector<Case> cases = {
        {"both copies of a plain face",
         {{woff, "Icons", "Regular", 0}, {ttf, "Icons", "Regular", 0}, {woff2, "Icons", "Regular", 0}},
         {woff, woff2}},
        {"a face that only comes packed stays", {{woff2, "Icons", "Regular", 0}}, {}},
        {"another style of the family is no copy", {{ttf, "Icons", "Regular", 0}, {woff2, "Icons", "Outlined", 0}}, {}},
        {"another family is no copy", {{ttf, "Glyphs", "Regular", 0}, {woff2, "Icons", "Regular", 0}}, {}},
        {"another face of a collection is no copy",
         {{QStringLiteral("/f/Set.ttc"), "Icons", "Regular", 1}, {woff2, "Icons", "Regular", 0}},
         {}},
        {"OpenType and collections are plain, in any case of letters",
         {{QStringLiteral("/f/A.OTF"), "A", "Bold", 0},
          {QStringLiteral("/f/A.WOFF2"), "A", "Bold", 0},
          {QStringLiteral("/f/B.ttc"), "B", "Regular", 2},
          {QStringLiteral("/f/B.woff"), "B", "Regular", 2}},
         {QStringLiteral("/f/A.WOFF2"), QStringLiteral("/f/B.woff")}},
        {"a packed file listed twice is told once",
         {{ttf, "Icons", "Regular", 0}, {woff2, "Icons", "Regular", 0}, {woff2, "Icons", "Regular", 0}},
         {woff2}},
        {"bitmap and Type 1 files are not plain faces",
         {{QStringLiteral("/f/Icons.pcf.gz"), "Icons", "Regular", 0},
          {QStringLiteral("/f/Icons.pfb"), "Icons", "Regular", 0},
          {woff2, "Icons", "Regular", 0}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FontFiles::packedCopies(c.faces), c.copies);
    }
}

// Gives the paths fontconfig lists for a family, sorted so that two results can be compared
// whatever order it returns them in. A family that is not installed gives an empty list.
std::vector<QString> filesOf(const char* family)
{
    std::vector<QString> files;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    // A null configuration means the current one, so a later call sees what preferPlainFiles
    // changed.
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    for (int i = 0; set && i < set->nfont; ++i) {
        // The string belongs to the pattern in the set; it is copied into a QString before the set
        // is destroyed.
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            files.push_back(QFile::decodeName(reinterpret_cast<const char*>(file)));
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    std::sort(files.begin(), files.end());
    return files;
}

// The symbols' font is installed plain and packed twice: after the change
// of configuration only its plain file is listed, and faces without
// packed copies are all still there.
TEST(FontFiles, TheCurrentConfigurationListsTheSymbolsFontOnlyFromItsPlainFile)
{
    FcInit();
    const std::vector<QString> before = filesOf("Material Icons");
    const std::vector<QString> inter = filesOf("Inter");
    ASSERT_EQ(before.size(), 3u);
    FontFiles::preferPlainFiles();
    const std::vector<QString> after = filesOf("Material Icons");
    // Ends the test here on an empty list, on which front() below would be undefined.
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(after.front().endsWith(QLatin1String("/MaterialIcons-Regular.ttf"))) << after.front().toStdString();
    // Without this check, two empty lists would pass the comparison that follows.
    EXPECT_FALSE(inter.empty());
    EXPECT_EQ(filesOf("Inter"), inter);
}

} // namespace
