#include "interface/Fonts.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "support/SourcePlaces.h"

#include <QDirIterator>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <QTextLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace corbelia;

TEST(ThemeTest, ColoursFromHexShadeAndNodeColors)
{
    const QColor c = colorFromHex(0xFF0071E3, 0.5); // bits above 23 ignored
    EXPECT_EQ(c.red(), 0);
    EXPECT_EQ(c.green(), 113);
    EXPECT_EQ(c.blue(), 227);
    EXPECT_NEAR(c.alphaF(), 0.5, 1e-3);
    const QColor s = shade(QColor::fromRgbF(1, 1, 1, 0.4f), 0.25);
    EXPECT_NEAR(s.redF(), 0.75, 1e-3);
    EXPECT_NEAR(s.blueF(), 0.75, 1e-3);
    EXPECT_NEAR(s.alphaF(), 0.4, 1e-3);
    EXPECT_EQ(shade(Theme::accent(), 0), Theme::accent());
    EXPECT_EQ(nodeQColor(NodeColor::purple), QColor(0x87, 0x74, 0x9B));
    EXPECT_EQ(nodeColorFromText(QStringLiteral("purple")), NodeColor::purple);
    EXPECT_FALSE(nodeColorFromText(QStringLiteral("Purple")));
    EXPECT_FALSE(nodeColorFromText(QString()));
    EXPECT_EQ(NodeColors::allCases.front(), NodeColor::gray);
    EXPECT_EQ(NodeColors::allCases.back(), NodeColor::red);
    EXPECT_NEAR(Theme::tipFill().alphaF(), 0.86, 1e-3);
    EXPECT_EQ(Theme::tipFill().rgb() & 0xFFFFFF, 0x1C1C20u);
}

TEST(FontsTest, WeightNamesMapBothWays)
{
    EXPECT_EQ(cssWeight(AppKitWeight::regular), 400);
    EXPECT_EQ(cssWeight(AppKitWeight::thin), 100);
    EXPECT_EQ(cssWeight(AppKitWeight::ultraLight), 200);
    EXPECT_EQ(cssWeight(AppKitWeight::semibold), 600);
    EXPECT_EQ(cssWeight(0.1), 400);
    EXPECT_EQ(cssWeight(nsFontWeight(FontWeight::medium)), 500);
    EXPECT_EQ(cssWeight(nsFontWeight(FontWeight::black)), 900);
}

TEST(FontsTest, InterIsFoundAtEveryWeight)
{
    // Each weight finds the face of its own name (bold is asked a hair
    // below bold, so that Qt draws the bold face without thickening it).
    const char* const faces[] = {"Thin",      "Extra Light", "Light",      "Regular", "Medium",
                                 "Semi Bold", "Bold",        "Extra Bold", "Black"};
    for (int w = 100; w <= 900; w += 100) {
        const QFont f = interFont(14.3, w);
        const QFontInfo info(f);
        EXPECT_EQ(info.family(), QStringLiteral("Inter")) << w;
        EXPECT_EQ(info.styleName(), QString::fromLatin1(faces[w / 100 - 1])) << w;
        EXPECT_EQ(info.weight(), w == 700 ? 699 : w) << w;
    }
    // The same key gives the cached font.
    EXPECT_EQ(interFont(13.2, 500), interFont(13.2, 500));
    EXPECT_NEAR(QFontInfo(interFont(14.3, 400)).pixelSize(), 14.3, 0.5);
}

TEST(FontsTest, MonospacedAndEmojiFacesResolve)
{
    const QFont medium = systemFont(12, AppKitWeight::medium, 1.1, false, true);
    EXPECT_EQ(QFontInfo(medium).family(), QStringLiteral("JetBrains Mono"));
    EXPECT_FALSE(QFontInfo(medium).bold());
    EXPECT_NEAR(medium.pointSizeF(), fontPoints(13.2), 1e-6);
    const QFont boldItalic = systemFont(12, AppKitWeight::semibold, 1.0, true, true);
    EXPECT_TRUE(QFontInfo(boldItalic).bold());
    EXPECT_TRUE(QFontInfo(boldItalic).italic());
    EXPECT_EQ(QFontInfo(emojiFont(14)).family(), QStringLiteral("Noto Color Emoji"));
    // The display serif has the styles serif pages ask for.
    QFont serif(displaySerifFamily());
    EXPECT_EQ(QFontInfo(serif).family(), displaySerifFamily());
    serif.setWeight(QFont::Bold);
    serif.setItalic(true);
    EXPECT_TRUE(QFontInfo(serif).bold());
    EXPECT_TRUE(QFontInfo(serif).italic());
    // Tabular digits: "111" and "888" lay out equally wide.
    const QFont digits = interFont(14.3, 500);
    auto width = [&](const QString& text) {
        QTextLayout layout(text, digits);
        layout.setFormats(monospacedDigits(digits, text));
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        return line.naturalTextWidth();
    };
    EXPECT_NEAR(width(QStringLiteral("111%")), width(QStringLiteral("888%")), 0.1);
    EXPECT_GT(width(QStringLiteral("888%")), width(QStringLiteral("111")));
}

TEST(FontsTest, TabularDigitsSitCentredInCellsOfOneWidth)
{
    // A narrow "1" keeps no gap on one side only ("1 00%"): every digit's
    // advance is centred in its cell, the first digit's included.
    const QFont font = interFont(14.3, 500);
    const QFontMetricsF m(font);
    const double cell = digitAdvance(font);
    ASSERT_GT(cell - m.horizontalAdvance(QLatin1Char('1')), 1.0) << "the face's 1 is narrower than its widest digit";
    for (const QString& text : {QStringLiteral("100%"), QStringLiteral("811"), QStringLiteral("2 107")}) {
        const TabularLine l = tabularLine(text, font);
        ASSERT_TRUE(l.line.isValid());
        double cellStart = 0;
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const double advance = m.horizontalAdvance(c);
            const double glyphStart = l.line.cursorToX(i);
            // (Kerning may move a glyph by a fraction of a point; a digit
            // pushed to one side of its cell is off by more than one.)
            if (c.isDigit()) {
                EXPECT_NEAR(glyphStart + advance / 2, cellStart + cell / 2, 0.35)
                    << "digit " << i << " of " << text.toStdString();
                cellStart += cell;
            } else {
                cellStart = glyphStart + advance;
            }
        }
        EXPECT_NEAR(l.width(), cellStart, 0.35) << text.toStdString();
    }
    EXPECT_NEAR(tabularLine(QStringLiteral("100%"), font).width(), tabularLine(QStringLiteral("800%"), font).width(),
                0.05);
}

TEST(FontsTest, InkHeightIsMeasuredOncePerFont)
{
    const int before = inkHeightMeasurements();
    const double a = inkHeight(interFont(14.3, 400));
    const double b = inkHeight(interFont(13.2, 400));
    EXPECT_EQ(inkHeightMeasurements(), before + 2);
    EXPECT_EQ(inkHeight(interFont(14.3, 400)), a);
    EXPECT_EQ(inkHeightMeasurements(), before + 2);
    EXPECT_GT(a, b);
    EXPECT_GT(a, 14.3);
    EXPECT_LT(a, 14.3 * 1.6);
    EXPECT_DOUBLE_EQ(a * 8, std::round(a * 8)); // eighths of a point
}

TEST(SymbolsTest, EveryNameHasAGlyphInTheIconFont)
{
    const QRawFont raw = QRawFont::fromFont(Symbols::font(16));
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), QStringLiteral("Material Icons"));
    for (const QString& name : Symbols::names())
        EXPECT_TRUE(raw.supportsCharacter(*Symbols::glyph(name))) << name.toStdString();
    EXPECT_FALSE(Symbols::glyph(QStringLiteral("heading.2")));
}

// Every dotted name in the symbols' words that the program's sources spell
// is in the table, whichever call asks for it (a menu row, a toast, a
// button): a name missing draws its icon as nothing. The dotted words that
// name other things are told apart by their shape or listed here.
TEST(SymbolsTest, EveryNameTheSourcesAskForIsInTheTable)
{
    static const QStringList otherWords = {
        // Drawn as "H1".."H3" text rather than a glyph.
        QStringLiteral("heading.1"), QStringLiteral("heading.2"), QStringLiteral("heading.3"),
        // Probe spans, settings keys, SQL columns, one-time upkeep steps.
        QStringLiteral("page.layout"), QStringLiteral("table.layout"), QStringLiteral("grid.draw"),
        QStringLiteral("profile.name"), QStringLiteral("profile.use"), QStringLiteral("t.text"),
        QStringLiteral("f.notes"), QStringLiteral("p.doc"), QStringLiteral("pictures.labels.v2"),
        QStringLiteral("videos.labels.v1")};
    static const QRegularExpression literal(QStringLiteral(R"re((?:QStringLiteral\(|\bu)"([a-z0-9]+(?:\.[a-z0-9]+)+)")re"));
    static const QRegularExpression fileName(QStringLiteral(R"(\.(txt|xml|pdf|png|json|bin|h|doc)$)"));
    static const QRegularExpression reverseDomain(QStringLiteral(R"(^(corbelia|app\.corbelia|org)\.)"));
    const QString sources = test::sourcePath(u"src");
    QStringList missing;
    int asked = 0;
    QDirIterator files(sources, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.endsWith(QStringLiteral("/interface/Symbols.cpp"))) continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch& m : literal.globalMatch(text)) {
            const QString name = m.captured(1);
            if (name.front().isDigit() || fileName.match(name).hasMatch() || reverseDomain.match(name).hasMatch() ||
                otherWords.contains(name))
                continue;
            ++asked;
            if (!Symbols::isSymbol(name)) missing << name + QStringLiteral(" (") + path.mid(sources.size() + 1) + u')';
        }
    }
    EXPECT_GT(asked, 100) << "the sources were not read from " << sources.toStdString();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u", ").toStdString();
}

// The threads drawing bands of one picture at once each draw with fonts of
// their own data: copies of one font count its data up and down on every
// draw and painter save, and the threads would wait on each other's counts.
TEST(FontsTest, EachThreadIsHandedFontsOfItsOwnData)
{
    const std::vector<std::pair<const char*, std::function<QFont()>>> makers = {
        {"inter", [] { return interFont(13, 600); }},
        {"inter bold", [] { return interFont(11, 700); }},
        {"system", [] { return systemFont(13, AppKitWeight::medium); }},
        {"system scaled", [] { return systemFont(13 / 1.1, AppKitWeight::regular, 1.1); }},
        {"system mono", [] { return systemFont(12, AppKitWeight::regular, 1.0, false, true); }},
        {"mono", [] { return monoFont(false, false, 6); }},
        {"symbols", [] { return Symbols::font(13); }},
    };
    for (const auto& [name, make] : makers) {
        SCOPED_TRACE(name);
        const QFont here = make();
        EXPECT_TRUE(make().isCopyOf(here)); // kept, not made again
        QFont there, thereAgain;
        std::thread other([&] {
            there = make();
            thereAgain = make();
        });
        other.join();
        EXPECT_EQ(there, here); // the same font
        EXPECT_FALSE(there.isCopyOf(here));
        EXPECT_TRUE(thereAgain.isCopyOf(there));
        EXPECT_FALSE(there.isCopyOf(QGuiApplication::font()));
    }
}

// A symbol is drawn from a line laid out once, placed and clipped as
// drawText centres the glyph in its box: the same pixels as drawText, at
// fractional places, scales and sizes, and in boxes too small for it.
TEST(SymbolsTest, DrawsTheSamePixelsAsDrawingTheGlyphAsText)
{
    struct Case {
        const char* name;
        QRectF box;
        double size, scale;
        double zoom = 1; // the painter's own scale, as a canvas zoom sets it
    };
    const Case cases[] = {
        {"globe", QRectF(10, 10, 32, 32), 32 * 0.82, 2},
        {"photo", QRectF(10.3, 7.65, 32, 32), 26.24, 2},
        {"icloud.slash", QRectF(40.5, 12.25, 13, 13), 11, 2},
        {"folder", QRectF(5.1, 9.9, 8, 8), 6.5, 1}, // smaller than the glyph: clipped
        {"ellipsis", QRectF(3.3, 4.4, 20.2, 11.1), 12.5, 1.5},
        {"doc.text", QRectF(0, 0, 60, 20), 14.3, 3},
        {"globe", QRectF(10.2, 3.1, 20, 20), 20, 2, 0.75},
        {"play.fill", QRectF(2.6, 1.3, 24, 24), 16, 2, 1.37},
    };
    const QColor ink(110, 110, 115, 230);
    const auto canvas = [](double scale) {
        QImage image(QSize(80, 60) * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(QColor(236, 238, 241));
        return image;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QImage blank = canvas(c.scale);
        QImage expected = blank, drawn = blank;
        {
            QPainter p(&expected);
            p.scale(c.zoom, c.zoom);
            p.setFont(Symbols::font(c.size * 1.2));
            p.setPen(ink);
            p.drawText(c.box, Qt::AlignCenter, QString(*Symbols::glyph(name)));
        }
        {
            QPainter p(&drawn);
            p.scale(c.zoom, c.zoom);
            Symbols::draw(p, c.box, name, ink, c.size);
        }
        EXPECT_NE(expected, blank);
        EXPECT_EQ(drawn, expected);
        {
            QPainter p(&drawn); // again, from the line kept
            p.scale(c.zoom, c.zoom);
            Symbols::draw(p, c.box.translated(7, 5), name, ink, c.size);
        }
        {
            QPainter p(&expected);
            p.scale(c.zoom, c.zoom);
            p.setFont(Symbols::font(c.size * 1.2));
            p.setPen(ink);
            p.drawText(c.box.translated(7, 5), Qt::AlignCenter, QString(*Symbols::glyph(name)));
        }
        EXPECT_EQ(drawn, expected);
    }
}
