#include "office/sheets/Workbook.h"
#include "office/sheets/Xlsx.h"
#include "office/ReadBudget.h"
#include "support/SourcePlaces.h"

#include "library/Library.h"
#include "platform/ZipWriter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

QString fixture(const QString& name) {
    return test::sourcePath(u"tests/viewers/fixtures/") + name;
}

// A package with one worksheet (and whatever else a case needs).
QByteArray workbook(const QByteArray& sheetData, const QByteArray& strings = {}, const QByteArray& styles = {},
                    const QByteArray& workbookPr = {}) {
    ZipWriter zip;
    zip.add("xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
                                   workbookPr + "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    zip.add("xl/_rels/workbook.xml.rels",
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Target=\"worksheets/data.xml\"/></Relationships>");
    zip.add("xl/worksheets/data.xml", "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                                          sheetData + "</x:worksheet>");
    if (!strings.isEmpty())
        zip.add("xl/sharedStrings.xml", "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + strings);
    if (!styles.isEmpty())
        zip.add("xl/styles.xml", "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + styles +
                                     "</styleSheet>");
    return zip.finish();
}

SheetData sheetOf(const QByteArray& package) {
    const auto zip = ZipArchive::open(package);
    EXPECT_TRUE(zip);
    const auto reader = Xlsx::open(*zip);
    EXPECT_TRUE(reader);
    const auto sheet = reader ? reader->sheet("S") : std::nullopt;
    EXPECT_TRUE(sheet);
    return sheet.value_or(SheetData());
}

QString thrown(const QString& path) {
    try {
        Workbook::open(path);
    } catch (const Library::SaveError& e) {
        return e.errorDescription().value_or(QString());
    }
    return {};
}

} // namespace

TEST(XlsxTest, ExceljsWorkbookReadsAsShown) {
    const Workbook::Opened opened = Workbook::open(fixture("exceljs-basic.xlsx"));
    EXPECT_EQ(opened.names, QStringList({"People", "Hidden", "Empty"}));
    EXPECT_EQ(opened.sheetCount, 3);
    const auto people = opened.read("People");
    ASSERT_TRUE(people);
    EXPECT_EQ(people->totalRows, 4);
    EXPECT_EQ(people->totalColumns, 52); // AZ2 widens the sheet ...
    EXPECT_EQ(people->columnCount, 40);  // ... past what is shown
    EXPECT_TRUE(people->truncated);
    ASSERT_EQ(people->rows.size(), 4u);
    const QStringList expected[] = {
        {"Name", "Joined", "Share", "Amount", "Active", "Note"},
        {"Ada", "1/31/24", "25%", "1,234,567.89", "TRUE", "first"},
        {"Grace", "12/31/99 18:00", "50%", "-1,234.50", "FALSE", "second"},
        {"AdaGrace", "#DIV/0!", "", "05:00", "36:00:00", "Hello"},
    };
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(people->rows[r].size(), 40);
        EXPECT_EQ(people->rows[r].mid(0, 6), expected[r]) << r;
    }
    const auto hidden = opened.read("Hidden");
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->rows.size(), 3u);
    EXPECT_EQ(hidden->rows[2], QStringList({"", "", "42"}));
    EXPECT_FALSE(opened.read("Nope"));

    const auto dates = Workbook::open(fixture("exceljs-1904.xlsx")).read("Dates");
    ASSERT_TRUE(dates);
    EXPECT_EQ(dates->rows[0][0], "2/1/28");
}

// LibreOffice, a second real producer: a CSV converted to XLSX.
TEST(XlsxTest, LibreOfficeWorkbookReadsAsShown) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is missing (scripts/deps installs libreoffice-calc-nogui)";
    QTemporaryDir dir;
    ASSERT_TRUE(test::writeFile(dir.filePath("table.csv"), "Item,Count,When\nPear,1234.5,2024-01-31\nFig,-3,\n"));
    QProcess p;
    p.setWorkingDirectory(dir.path());
    // A private profile, so that runs at the same time never share one.
    p.start(soffice, {"-env:UserInstallation=file://" + dir.filePath("profile"), "--headless", "--convert-to", "xlsx",
                      "--outdir", dir.path(), dir.filePath("table.csv")});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("table.xlsx"))) << p.readAllStandardError().toStdString();
    const auto opened = Workbook::open(dir.filePath("table.xlsx"));
    ASSERT_EQ(opened.names.size(), 1);
    const auto sheet = opened.read(opened.names[0]);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows.size(), 3u);
    EXPECT_EQ(sheet->rows[0], QStringList({"Item", "Count", "When"}));
    EXPECT_EQ(sheet->rows[1][0], "Pear");
    EXPECT_EQ(sheet->rows[1][1], "1234.5");
    EXPECT_EQ(sheet->rows[2][1], "-3");
    // LibreOffice recognises the date and stores it as a serial number with
    // a date format of its own.
    EXPECT_TRUE(sheet->rows[1][2].contains("24") || sheet->rows[1][2].contains("2024")) << sheet->rows[1][2].toStdString();
}

TEST(XlsxTest, CellsByTypeAndPosition) {
    const SheetData sheet = sheetOf(workbook(
        "<x:sheetData>"
        "<x:row r=\"1\"><x:c t=\"s\"><x:v>0</x:v></x:c><x:c t=\"s\"><x:v>1</x:v></x:c><x:c t=\"s\"><x:v>7</x:v></x:c></x:row>"
        "<x:row r=\"3\"><x:c r=\"C3\"><x:v>1</x:v></x:c><x:c><x:v>2</x:v></x:c></x:row>"
        "<x:row r=\"9\"><x:c r=\"$B$7\" t=\"b\"><x:v>0</x:v></x:c><x:c t=\"b\"><x:v>true</x:v></x:c><x:c t=\"b\"/>"
        "<x:c t=\"b\"><x:v>1</x:v></x:c><x:c t=\"inlineStr\"><x:is><x:t>in</x:t><x:r><x:t>line</x:t></x:r></x:is></x:c>"
        "<x:c t=\"d\"><x:v>2024-01-31T00:00:00</x:v></x:c><x:c s=\"1\"><x:v>0.5</x:v></x:c><x:c s=\"9\"><x:v>0.5</x:v></x:c>"
        "<x:c><x:v>nope</x:v></x:c></x:row>"
        "</x:sheetData>",
        "<si><r><t>Hel</t></r><r><t>lo</t></r><rPh><t>phonetic</t></rPh></si><si><t>two</t></si></sst>",
        "<numFmts><numFmt numFmtId=\"164\" formatCode=\"0.0&quot; u&quot;\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs>"));
    ASSERT_EQ(sheet.rows.size(), 9u);
    EXPECT_EQ(sheet.rows[0].mid(0, 3), QStringList({"Hello", "two", ""})); // index 7 is out of range
    EXPECT_EQ(sheet.rows[2].mid(2, 2), QStringList({"1", "2"}));            // C3, then the next column
    EXPECT_EQ(sheet.rows[8].mid(1), QStringList({"FALSE", "FALSE", "FALSE", "TRUE", "inline", "2024-01-31T00:00:00",
                                                 "0.5 u", "0.5"}));
    EXPECT_EQ(sheet.totalColumns, 9);
    EXPECT_FALSE(sheet.truncated);
}

// A stored number reads the same whichever way it is written: plain, with
// spaces or a sign, with an exponent, or past what a double holds.
TEST(XlsxTest, StoredNumbersInEveryForm) {
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"-0.25", "-0.25"},     {"1E3", "1000"},    {"2.5e-3", "0.0025"}, {" 2.5 ", "2.5"},
        {"+3", "3"},            {".5", "0.5"},      {"1e400", ""},        {"-1e400", ""},
        {"12345678901234567890", "1.23457E+19"},    {"0.1000000000000000055511151231257827", "0.1"},
        {"1,5", ""},            {"0x10", ""},       {"1e", ""},           {"nan", ""},
    };
    QByteArray row = "<x:sheetData><x:row r=\"1\">";
    for (const auto& c : cases)
        row += "<x:c><x:v>" + QByteArray(c.stored) + "</x:v></x:c>";
    const SheetData sheet = sheetOf(workbook(row + "<x:c><x:v>1</x:v></x:c></x:row></x:sheetData>"));
    ASSERT_EQ(sheet.rows.size(), 1u);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(sheet.rows[0].value(qsizetype(i)), QString::fromLatin1(cases[i].shown)) << cases[i].stored;
}

TEST(XlsxTest, LimitsAndDamage) {
    QByteArray rows;
    for (int r = 1; r <= 1200; ++r)
        rows += "<x:row r=\"" + QByteArray::number(r) + "\"><x:c><x:v>" + QByteArray::number(r) + "</x:v></x:c></x:row>";
    const SheetData dimensioned = sheetOf(workbook("<x:dimension ref=\"A1:D5000\"/><x:sheetData>" + rows + "</x:sheetData>"));
    EXPECT_EQ(dimensioned.rows.size(), 1000u);
    EXPECT_EQ(dimensioned.columnCount, 4);
    EXPECT_EQ(dimensioned.totalRows, 5000);
    EXPECT_TRUE(dimensioned.truncated);
    EXPECT_FALSE(dimensioned.atLeast);

    const SheetData undimensioned = sheetOf(workbook("<x:sheetData>" + rows + "</x:sheetData>"));
    EXPECT_EQ(undimensioned.totalRows, 1000);
    EXPECT_FALSE(undimensioned.truncated);

    const SheetData empty = sheetOf(workbook("<x:dimension ref=\"A1\"/><x:sheetData/>"));
    EXPECT_EQ(empty.rows, std::vector<QStringList>({QStringList({""})}));
    const SheetData none = sheetOf(workbook("<x:sheetData/>"));
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.totalColumns, 0);

    // Cut XML keeps the rows before the cut, marked truncated.
    const SheetData cut = sheetOf(workbook("<x:sheetData><x:row><x:c><x:v>1</x:v></x:c></x:row><x:row><x:c><x:v>2"));
    EXPECT_EQ(cut.rows.size(), 1u);
    EXPECT_TRUE(cut.truncated);
    // Shared strings cut in the middle keep the items before the cut.
    const SheetData strings = sheetOf(workbook(
        "<x:sheetData><x:row><x:c t=\"s\"><x:v>0</x:v></x:c><x:c t=\"s\"><x:v>1</x:v></x:c></x:row></x:sheetData>",
        "<si><t>kept</t></si><si><t>lo"));
    EXPECT_EQ(strings.rows[0], QStringList({"kept"}));

    // The character budget of a sheet: 1,000 cells of 2,000 characters each
    // is all it holds.
    QByteArray big;
    const QByteArray text(2500, 'x');
    for (int r = 1; r <= 1000; ++r)
        big += "<x:row><x:c t=\"inlineStr\"><x:is><x:t>" + text + "</x:t></x:is></x:c><x:c t=\"inlineStr\"><x:is><x:t>" + text +
               "</x:t></x:is></x:c></x:row>";
    const SheetData budget = sheetOf(workbook("<x:sheetData>" + big + "</x:sheetData>"));
    EXPECT_EQ(budget.rows.size(), 500u);
    EXPECT_EQ(budget.rows[0][0].size(), 2000);
    EXPECT_TRUE(budget.truncated);

    const struct {
        const char* ref;
        std::optional<std::pair<qint64, qint64>> at;
    } refs[] = {{"A1", std::pair{0, 0}}, {"$AB$12", std::pair{11, 27}}, {"ab12", std::pair{11, 27}}, {"12", {}}, {"A", {}},
                {"A1B", {}}, {"", {}}, {"A99999999999999999999999", {}}, {"ZZZZZZZZZZZZZZZZZZZZ1", {}}};
    for (const auto& r : refs) {
        const auto p = Xlsx::cellPosition(r.ref);
        ASSERT_EQ(p.has_value(), r.at.has_value()) << r.ref;
        if (p) {
            EXPECT_EQ(std::pair(p->row, p->column), *r.at) << r.ref;
        }
    }
}

TEST(XlsxTest, WorkbookPartsAndSystems) {
    const auto open = [](const QByteArray& package) {
        const auto reader = Xlsx::open(*ZipArchive::open(package));
        EXPECT_TRUE(reader);
        return *reader;
    };
    EXPECT_TRUE(open(workbook("", {}, {}, "<workbookPr date1904=\"1\"/>")).date1904());
    EXPECT_TRUE(open(workbook("", {}, {}, "<workbookPr date1904=\"true\"/>")).date1904());
    EXPECT_FALSE(open(workbook("", {}, {}, "<workbookPr date1904=\"True\"/>")).date1904());
    EXPECT_FALSE(open(workbook("", {}, {}, "<workbookPr date1904=\"yes\"/>")).date1904());

    // Without relationships, sheets are found by position.
    ZipWriter bare;
    bare.add("xl/workbook.xml", "<workbook xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"><sheets><sheet name=\"A\"/>"
                                "<sheet name=\"B\"/><sheet/></sheets></workbook>");
    const Xlsx strict = open(bare.finish());
    ASSERT_EQ(strict.sheets().size(), 3u);
    EXPECT_EQ(strict.sheets()[1].path, "xl/worksheets/sheet2.xml");
    EXPECT_EQ(strict.sheets()[2].name, "Sheet");
    EXPECT_FALSE(strict.sheet("A")); // its part is missing

    ZipWriter broken;
    broken.add("xl/workbook.xml", "<workbook><sheets>");
    EXPECT_FALSE(Xlsx::open(*ZipArchive::open(broken.finish())));
}

TEST(XlsxTest, OpeningFilesAndTheirSentences) {
    QTemporaryDir dir;
    const QString damaged = Workbook::damagedMessage();
    EXPECT_EQ(damaged, QString::fromUtf8("It may be damaged, or saved in a way this preview can\u2019t read. Open it in its app to see it."));
    ASSERT_TRUE(test::writeFile(dir.filePath("old.xls"), QByteArray("\xD0\xCF\x11\xE0 not a zip")));
    EXPECT_EQ(thrown(dir.filePath("old.xls")), damaged);
    EXPECT_EQ(thrown(dir.filePath("missing.xlsx")), damaged);

    // Exactly at the limit opens; one byte more is refused unread. The
    // package is padded with an entry of bytes that do not compress.
    const auto padded = [](qint64 size) {
        QByteArray noise(size, Qt::Uninitialized);
        quint32 state = 12345;
        for (char& c : noise) {
            state = state * 1103515245u + 12345u;
            c = char(state >> 24);
        }
        return noise;
    };
    qint64 pad = Workbook::largestWorkbook - 4096;
    QByteArray package;
    for (int round = 0; round < 8; ++round) {
        ZipWriter zip;
        zip.add("xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>");
        zip.add("pad.bin", padded(pad));
        package = zip.finish();
        if (package.size() == Workbook::largestWorkbook)
            break;
        pad += Workbook::largestWorkbook - package.size();
    }
    ASSERT_EQ(package.size(), Workbook::largestWorkbook);
    ASSERT_TRUE(test::writeFile(dir.filePath("exact.xlsx"), package));
    EXPECT_EQ(thrown(dir.filePath("exact.xlsx")), QString());
    ASSERT_TRUE(test::writeFile(dir.filePath("over.xlsx"), package + "x"));
    EXPECT_EQ(thrown(dir.filePath("over.xlsx")), "This workbook is over 20 MB, too large to read here.");

    // CSV and TSV: one sheet whatever the name; a sep line beats the tab.
    ASSERT_TRUE(test::writeFile(dir.filePath("t.TSV"), "sep=;\na;b\tc\n"));
    const auto tsv = Workbook::open(dir.filePath("t.TSV"));
    EXPECT_EQ(tsv.names, QStringList({"Sheet1"}));
    EXPECT_EQ(tsv.read("anything")->rows[0], QStringList({"a", "b\tc"}));
    ASSERT_TRUE(test::writeFile(dir.filePath("bad.csv"), "a,\xFF\xFE\n"));
    EXPECT_EQ(Workbook::open(dir.filePath("bad.csv")).read("")->rows[0][1], QString(2, QChar(0xFFFD)));
}

TEST(XlsxTest, LargeTextFileIsReadToTheLimit) {
    QTemporaryDir dir;
    QFile file(dir.filePath("big.csv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray line = QByteArray(1000, 'x') + ",y\n";
    for (qint64 written = 0; written < 30'000'000; written += line.size())
        file.write(line);
    file.close();
    const auto sheet = Workbook::open(dir.filePath("big.csv")).read("");
    EXPECT_TRUE(sheet->atLeast);
    EXPECT_TRUE(sheet->truncated);
    // The record cut at the limit is not shown but still counted: the count
    // is a lower bound.
    EXPECT_EQ(sheet->totalRows, Workbook::textBytesRead / line.size() + 1);
    EXPECT_EQ(sheet->rows.size(), 1000u);
}

TEST(XlsxTest, HostileWorkbooksNeverOverflowOrFlood) {
    // A cell nested far past the tree's depth ends the sheet where it
    // starts: the rows before it stay, marked truncated.
    const QByteArray deep = QByteArray("<x:is>").repeated(106'000);
    const SheetData sheet = sheetOf(workbook("<x:sheetData><x:row><x:c><x:v>1</x:v></x:c></x:row><x:row><x:c t=\"inlineStr\">" +
                                             deep + "</x:c></x:row></x:sheetData>"));
    EXPECT_EQ(sheet.rows, std::vector<QStringList>({QStringList({"1"})}));
    EXPECT_TRUE(sheet.truncated);

    // Parts read at opening refuse the workbook: nested too deep, or more
    // shared strings than a workbook holds.
    struct Case {
        const char* name;
        QByteArray package;
    };
    const Case cases[] = {
        {"deep shared strings", workbook("<x:sheetData/>", "<si>" + QByteArray("<r>").repeated(106'000))},
        {"a flood of empty strings", workbook("<x:sheetData/>", QByteArray("<si/>").repeated(Xlsx::sharedStringLimit + 1))},
        {"deep styles", workbook("<x:sheetData/>", {}, QByteArray("<numFmts>").repeated(5'000))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto zip = ZipArchive::open(c.package);
        ASSERT_TRUE(zip);
        EXPECT_FALSE(Xlsx::open(*zip));
    }

    // More strings than a tree may hold elements is still a workbook: the
    // strings are read one by one and each let go, up to their own limit.
    const qsizetype many = ReadBudget::defaultElements / 2 + 1;
    const auto zip = ZipArchive::open(workbook("<x:sheetData/>", QByteArray("<si><t>s</t></si>").repeated(many) + "</sst>"));
    ASSERT_TRUE(zip);
    const auto opened = Xlsx::open(*zip);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->strings().size(), many);
}
