/*
 * Tests reading and writing of ZIP archives, first apart and then against other programs. For the
 * reader, archive() lays out records byte by byte from Member descriptions, so a test can make any
 * field disagree with the data behind it. The same lying members serve both whole reads through
 * data() and piecewise reads through Pieces, which must agree. For the writer, the finished bytes
 * are picked apart with at16() and at32(), then handed to ZipArchive, unzip, Python and
 * LibreOffice. Tests that run outside programs skip themselves when those are not installed.
 */
#include "platform/ZipArchive.h"
#include "platform/ZipWriter.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// Appends the low 16 bits, least significant byte first as ZIP stores numbers; higher bits are
// dropped. put32() builds on it, so 0x04034B50 comes out as the bytes 50 4B 03 04.
void put16(QByteArray& b, quint32 v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void put32(QByteArray& b, quint32 v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Hand-made archives, so that each record can lie the way hostile files do.
struct Member {
    QByteArray name;
    QByteArray payload;    // as stored in the archive
    quint32 size = 0;      // claimed uncompressed size
    quint16 method = 0;
    QByteArray localExtra; // extra field of the local header only
    std::optional<quint32> compressedSize; // claimed, when it should lie
};

// Writes every local header with its payload, then the directory, then the end record. The fixed
// parts take 30, 46 and 22 bytes, and tests below count back from the end with the last two.
// Checksums are written as 0 whatever the payload, so reading these archives turns on sizes and
// streams alone.
QByteArray archive(const std::vector<Member>& members, const QByteArray& comment = {}) {
    QByteArray records, directory;
    for (const Member& m : members) {
        // Taken before the header is appended, this is where the member's local header starts; the
        // directory record repeats it so that the reader can find the member.
        const quint32 offset = quint32(records.size());
        put32(records, 0x04034B50);
        put16(records, 20);
        put16(records, 0);
        put16(records, m.method);
        put32(records, 0);
        put32(records, 0);
        put32(records, quint32(m.payload.size()));
        put32(records, m.size);
        put16(records, quint32(m.name.size()));
        put16(records, quint32(m.localExtra.size()));
        records += m.name + m.localExtra + m.payload;

        put32(directory, 0x02014B50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, m.method);
        put32(directory, 0);
        put32(directory, 0);
        // Only the directory carries the false compressed size; the local header above gives the
        // true payload length. The claimed uncompressed size goes into both.
        put32(directory, m.compressedSize.value_or(quint32(m.payload.size())));
        put32(directory, m.size);
        put16(directory, quint32(m.name.size()));
        // The directory declares no extra field even when the local header has one, so the two
        // records can differ in length.
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += m.name;
    }
    QByteArray out = records + directory;
    put32(out, 0x06054B50);
    put32(out, 0);
    put16(out, quint32(members.size()));
    put16(out, quint32(members.size()));
    put32(out, quint32(directory.size()));
    // The directory follows the records directly, so their total length is also its offset.
    put32(out, quint32(records.size()));
    put16(out, quint32(comment.size()));
    return out + comment;
}

Member stored(const QByteArray& name, const QByteArray& data) {
    return {name, data, quint32(data.size()), 0, {}, {}};
}
// The data must not be empty: ZipWriter::deflated() gives no value for empty input, and the result
// is dereferenced here unchecked.
Member deflatedMember(const QByteArray& name, const QByteArray& data) {
    return {name, *ZipWriter::deflated(data), quint32(data.size()), 8, {}, {}};
}

QByteArray hundredBytes() {
    QByteArray b;
    for (int i = 0; i < 100; ++i)
        b.append(char('a' + i % 26));
    return b;
}

} // namespace

TEST(ZipArchiveTest, ReadsStoredAndDeflatedEntriesAlike) {
    const QByteArray text = hundredBytes().repeated(5);
    const auto zip = ZipArchive::open(archive({stored("a.txt", text), deflatedMember("word/b.txt", text)}));
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->data("a.txt"), text);
    EXPECT_EQ(zip->data("word/b.txt"), text);
    EXPECT_EQ(zip->data("WORD/B.TXT"), text); // letter case is forgiven after an exact miss
    EXPECT_FALSE(zip->data("c.txt"));
    // Sorted first, so the test does not depend on the order in which paths() lists the entries.
    QStringList paths = zip->paths();
    paths.sort();
    EXPECT_EQ(paths, QStringList({"a.txt", "word/b.txt"}));
}

TEST(ZipArchiveTest, LimitsAndEmptyEntries) {
    const QByteArray text = hundredBytes();
    const auto zip = ZipArchive::open(archive({deflatedMember("d", text), stored("s", text),
                                               {"empty", *ZipWriter::deflated("x"), 0, 8, {}, {}}}));
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->data("d", 10), text.left(10));
    EXPECT_EQ(zip->data("s", 10), text.left(10));
    EXPECT_EQ(zip->data("d", 1000), text); // a limit above the size changes nothing
    // The stream holds one byte but the records claim none. The entry exists, so the result is a
    // present empty array, unlike the absent value for a missing name.
    const auto empty = zip->data("empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

TEST(ZipArchiveTest, LocalExtraFieldLongerThanTheDirectorysIsSkipped) {
    Member m = stored("x.xml", "<x/>");
    // The data starts at 30 + 5 + 37 = 72, which only the local header's own lengths tell. Going
    // by the directory's extra length of 0, a reader would start at 35, inside the filler.
    m.localExtra = QByteArray(37, '\x01');
    const auto zip = ZipArchive::open(archive({m}));
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->data("x.xml"), QByteArray("<x/>"));
}

TEST(ZipArchiveTest, CommentsUpToTheLongestAreFound) {
    const Member m = stored("a", "1");
    // The comment length is a 16-bit field, so 65535 is the most it can state, and the end record
    // then starts 65535 + 22 bytes before the end.
    EXPECT_TRUE(ZipArchive::open(archive({m}, QByteArray(65535, 'c'))));
    // An end record further back than any comment allows is not looked for.
    EXPECT_FALSE(ZipArchive::open(archive({m}) + QByteArray(65536, 'c')));
}

// Entries whose records or streams lie, named for how: "bomb" claims far
// more than DEFLATE can give; "liar" claims less than its stream holds (and
// gets only what it claims); "m12" has an unknown method; "past" runs past
// the archive; "damaged" and "short" are streams broken at their start and
// cut in half.
std::vector<Member> lyingMembers(const QByteArray& text) {
    const QByteArray zeros(1 << 20, '\0');
    Member bomb = deflatedMember("bomb", zeros);
    // DEFLATE can expand data by a factor of about 1032 at most, so a claim of 1100 times the
    // stored size cannot be true, and can be refused without inflating anything.
    bomb.size = quint32(bomb.payload.size()) * 1100;
    Member liar = deflatedMember("liar", zeros);
    liar.size = 100;
    Member unknown = stored("m12", "abc");
    unknown.method = 12;
    Member past = stored("past", "abc");
    // Three bytes are stored, but the directory claims a million, which runs beyond the whole
    // archive.
    past.compressedSize = 1'000'000;
    Member damaged = deflatedMember("damaged", text);
    // The low three bits of a stream's first byte describe its first block. With all of them set
    // the block type is 3, which DEFLATE reserves, so inflating fails at once.
    damaged.payload[0] = char(0xFF);
    damaged.payload[1] = char(0xFF);
    Member shortStream = deflatedMember("short", text);
    // archive() takes the stored size from the payload after the cut, so both records agree with
    // the bytes present and only inflating shows that the stream ends too soon.
    shortStream.payload.chop(shortStream.payload.size() / 2);
    shortStream.compressedSize = std::nullopt;
    return {bomb, liar, unknown, past, damaged, shortStream};
}

TEST(ZipArchiveTest, HostileArchivesGiveNothing) {
    const QByteArray text = hundredBytes();
    const QByteArray good = archive({deflatedMember("a", text)});
    std::vector<Member> members = lyingMembers(text);
    members.push_back(stored("../../etc/passwd", "x"));
    const auto zip = ZipArchive::open(archive(members));
    // Opening succeeds despite the lying members: each one fails, or gives only what it claims,
    // when it is read, and its neighbours stay readable.
    ASSERT_TRUE(zip);
    EXPECT_FALSE(zip->data("bomb"));
    EXPECT_EQ(zip->data("liar"), QByteArray(100, '\0'));
    EXPECT_FALSE(zip->data("m12"));
    EXPECT_FALSE(zip->data("past"));
    EXPECT_FALSE(zip->data("damaged"));
    EXPECT_FALSE(zip->data("short"));
    // A name climbing out is only a key: reading hands its bytes back and
    // writes nothing.
    EXPECT_EQ(zip->data("../../etc/passwd"), QByteArray("x"));

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The directory cut short in front of an intact end record.
    const qint64 directoryStart = good.size() - 22 - 46 - 1;
    // Keeps 20 bytes of the 47-byte directory record. The end record still claims 47 bytes from
    // directoryStart, where only 20 + 22 = 42 are left.
    const QByteArray truncatedDirectory = good.left(directoryStart + 20) + good.right(22);
    QByteArray badOffset = good;
    // The directory offset begins at byte 16 of the end record. Changing its lowest byte points it
    // away from the directory, which itself stays whole.
    badOffset[badOffset.size() - 22 + 16] = char(0x7F);
    const Case broken[] = {
        {"empty", {}},
        {"shorter than an end record", QByteArray(21, '\0')},
        {"no end record", QByteArray(4096, 'z')},
        {"directory with no file", archive({})},
        {"truncated directory", truncatedDirectory},
        {"directory offset past the end", badOffset},
        {"truncated archive", good.left(good.size() - 5)},
    };
    for (const Case& c : broken)
        EXPECT_FALSE(ZipArchive::open(c.bytes)) << c.what;
}

// Read a piece at a time, every entry comes to what data() gives whole, at
// any limit: the same bytes, or nothing where data() gives nothing (before
// the first piece for what the records tell, at the piece that finds a
// stream damaged or short).
TEST(ZipArchiveTest, PiecesComeToWhatDataGives) {
    const QByteArray text = hundredBytes().repeated(300);
    std::vector<Member> members = lyingMembers(text);
    Member late = deflatedMember("damaged late", text);
    // Broken in the middle rather than at the start, so the failure can come after good pieces
    // have already been handed out.
    late.payload[late.payload.size() / 2] = char(0xFF);
    late.payload[late.payload.size() / 2 + 1] = char(0xFF);
    for (Member m : {deflatedMember("d", text), stored("s", text), late, Member{"empty", *ZipWriter::deflated("x"), 0, 8, {}, {}}})
        members.push_back(m);
    const auto zip = ZipArchive::open(archive(members));
    ASSERT_TRUE(zip);
    for (const char* name :
         {"d", "s", "bomb", "liar", "m12", "past", "damaged", "short", "damaged late", "empty", "missing"}) {
        // The text is 30,000 bytes long, so the limits cover no limit, nothing at all, less than
        // one piece, and several pieces that stop short of the end.
        for (const std::optional<qint64> limit : {std::optional<qint64>(), std::optional<qint64>(0),
                                                  std::optional<qint64>(7), std::optional<qint64>(10'000)}) {
            SCOPED_TRACE(std::string(name) + " limit " + (limit ? std::to_string(*limit) : "none"));
            const std::optional<QByteArray> whole = zip->data(QString::fromLatin1(name), limit);
            ZipArchive::Pieces pieces(*zip, QString::fromLatin1(name), limit);
            std::optional<QByteArray> joined;
            // When the reader is not valid, joined stays without a value, which has to match
            // data() giving nothing.
            if (pieces.valid()) {
                joined = QByteArray();
                for (;;) {
                    const std::optional<QByteArray> piece = pieces.next(1000);
                    // No value means the stream failed, so the bytes collected so far are thrown
                    // away, as data() gives no partial result. An empty piece is the normal end,
                    // and the two must not be confused.
                    if (!piece) {
                        joined.reset();
                        break;
                    }
                    if (piece->isEmpty()) break;
                    EXPECT_LE(piece->size(), 1000);
                    *joined += *piece;
                }
                if (joined) {
                    // length() must count what the pieces really deliver, with the limit applied:
                    // 7 for a long entry read with limit 7.
                    EXPECT_EQ(joined->size(), pieces.length());
                }
            }
            EXPECT_EQ(joined, whole);
        }
    }
}

TEST(ZipArchiveTest, HeaderOutsideTheArchiveGivesNothing) {
    QByteArray bytes = archive({stored("a", "abc")});
    // Point the entry's local header offset (directory record + 42) past
    // the end.
    const qint64 directory = bytes.size() - 22 - 46 - 1;
    // This is the highest byte of the little-endian offset, so 0 becomes 0x40000000, far beyond
    // these few bytes. The archive still opens, and the offset matters only once the entry is
    // read.
    bytes[directory + 42 + 3] = char(0x40);
    const auto zip = ZipArchive::open(bytes);
    ASSERT_TRUE(zip);
    EXPECT_FALSE(zip->data("a"));
}

namespace {

// Reads four bytes, least significant first, with no bounds check, so the caller must keep at + 4
// within the array. Each byte is widened to quint32 before the shift, as shifting a promoted int
// by 24 could reach its sign bit.
quint32 at32(const QByteArray& b, qint64 at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint32 at16(const QByteArray& b, qint64 at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8;
}

} // namespace

TEST(ZipWriterTest, FoldersComeFirstAndRecordsAgree) {
    ZipWriter writer(QDateTime(QDate(2026, 2, 3), QTime(14, 35, 7)));
    // DOS time packs hours, minutes and two-second steps: 14 << 11 | 35 << 5 | 7 / 2 gives 0x7463,
    // so the odd second is lost. The date counts years from 1980: 46 << 9 | 2 << 5 | 3 gives
    // 0x5C43.
    EXPECT_EQ(writer.time(), 0x7463);
    EXPECT_EQ(writer.date(), 0x5C43);
    writer.add("word/_rels/document.xml.rels", "<Relationships/>");
    writer.add("word/document.xml", QByteArray("<w:document/>").repeated(50));
    writer.add("empty.txt", {});
    const QByteArray zip = writer.finish();

    const qint64 end = zip.size() - 22;
    ASSERT_EQ(at32(zip, end), 0x06054B50u);
    // Three added files make five entries, since the folders word/ and word/_rels/ get their own.
    // The second file under word/ must not add that folder again.
    EXPECT_EQ(at16(zip, end + 8), 5u);
    EXPECT_EQ(at16(zip, end + 10), 5u);
    qint64 at = at32(zip, end + 16);
    // The directory's offset plus its length must land exactly on the end record, with no gap
    // between them.
    EXPECT_EQ(at + at32(zip, end + 12), end);

    struct Expected {
        QByteArray name;
        quint32 method;
        quint32 attributes;
        bool emptyCrc;
    };
    const Expected expected[] = {
        {"word/", 0, 16, true},
        {"word/_rels/", 0, 16, true},
        {"word/_rels/document.xml.rels", 8, 0, false},
        {"word/document.xml", 8, 0, false},
        {"empty.txt", 0, 0, true},
    };
    for (const Expected& e : expected) {
        ASSERT_EQ(at32(zip, at), 0x02014B50u);
        const quint32 nameLength = at16(zip, at + 28);
        EXPECT_EQ(zip.mid(at + 46, nameLength), e.name);
        EXPECT_EQ(at16(zip, at + 4), 20u);
        EXPECT_EQ(at16(zip, at + 6), 10u) << e.name.constData();
        // Bit 11 of the flags marks the name as UTF-8.
        EXPECT_EQ(at16(zip, at + 8), 0x0800u);
        EXPECT_EQ(at16(zip, at + 10), e.method) << e.name.constData();
        EXPECT_EQ(at16(zip, at + 12), 0x7463u);
        EXPECT_EQ(at16(zip, at + 14), 0x5C43u);
        EXPECT_EQ(at32(zip, at + 16) == 0, e.emptyCrc) << e.name.constData();
        EXPECT_EQ(at32(zip, at + 38), e.attributes) << e.name.constData();
        const qint64 local = at32(zip, at + 42);
        EXPECT_EQ(at32(zip, local), 0x04034B50u);
        EXPECT_EQ(at16(zip, local + 4), 10u);
        EXPECT_EQ(at32(zip, local + 14), at32(zip, at + 16));
        // The step to the next record leaves out extra field and comment, so it works only while
        // the writer emits neither; otherwise the signature check at the top of the loop fails.
        at += 46 + nameLength;
    }

    const auto read = ZipArchive::open(zip);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->data("word/document.xml"), QByteArray("<w:document/>").repeated(50));
    EXPECT_EQ(read->data("word/"), QByteArray());
}

TEST(ZipWriterTest, DatesAndTheEmptyArchive) {
    // The year field cannot go below 1980, so a 1979 date must give 0 there and not wrap round to
    // a late year.
    EXPECT_EQ(ZipWriter(QDateTime(QDate(1979, 6, 1), QTime(0, 0))).date() >> 9, 0);
    const QByteArray empty = ZipWriter().finish();
    // With no entries only the end record is left, 22 bytes long.
    EXPECT_EQ(empty.size(), 22);
    EXPECT_EQ(at16(empty, 8), 0u);
    // 0xCBF43926 is the well-known check value of this CRC-32 for the digits 1 to 9.
    EXPECT_EQ(ZipWriter::crc32("123456789"), 0xCBF43926u);
    EXPECT_FALSE(ZipWriter::deflated({}));
    // A second finish after more entries gives the larger archive.
    ZipWriter writer;
    writer.add("a", "1");
    const QByteArray first = writer.finish();
    writer.add("b", "2");
    EXPECT_GT(writer.finish().size(), first.size());
}

// Real readers of the written archive: Info-ZIP's unzip and Python's
// zipfile, and the other way round, an archive Python writes with data
// descriptors after each entry.
TEST(ZipWriterTest, OtherReadersAgree) {
    const QString unzip = QStandardPaths::findExecutable("unzip");
    const QString python = QStandardPaths::findExecutable("python3");
    if (unzip.isEmpty() || python.isEmpty())
        GTEST_SKIP() << "unzip or python3 missing (scripts/deps installs them)";
    QTemporaryDir dir;
    ZipWriter writer;
    writer.add("word/document.xml", QByteArray("<w:document>héllo</w:document>").repeated(20));
    writer.add("[Content_Types].xml", "<Types/>");
    writer.add("docProps/ünïcode.xml", "<x/>");
    const QString path = dir.filePath("out.zip");
    ASSERT_TRUE(test::writeFile(path, writer.finish()));

    QProcess p;
    p.start(unzip, {"-t", path});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();

    // The expected names fix the order of entries: a folder stands just before the first file that
    // needs it, not at the front of the archive. testzip() returns None only when every entry's
    // checksum matches. The script then writes the second path, which is read back below.
    const QString script = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
names = z.namelist()
assert names == ['word/', 'word/document.xml', '[Content_Types].xml', 'docProps/', 'docProps/ünïcode.xml'], names
assert z.read('word/document.xml') == '<w:document>héllo</w:document>'.encode() * 20
with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as out:
    with out.open('streamed.txt', 'w') as f:   # written with a data descriptor
        f.write(b'streamed ' * 300)
    out.writestr('a/b.txt', b'plain')
)";
    p.start(python, {"-c", script, path, dir.filePath("py.zip")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    const auto zip = ZipArchive::open(test::readFile(dir.filePath("py.zip")));
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->data("streamed.txt"), QByteArray("streamed ").repeated(300));
    EXPECT_EQ(zip->data("a/b.txt"), QByteArray("plain"));
}

// LibreOffice opens a workbook packed by the writer (version needed 10,
// every part deflated) and converts it to CSV.
TEST(ZipWriterTest, LibreOfficeOpensAWrittenPackage) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is missing (scripts/deps installs libreoffice-calc-nogui)";
    QTemporaryDir dir;
    ZipWriter zip;
    zip.add("[Content_Types].xml",
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
            "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
            "</Types>");
    zip.add("_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                           "</Relationships>");
    zip.add("xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                               "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    zip.add("xl/_rels/workbook.xml.rels",
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
            "</Relationships>");
    zip.add("xl/worksheets/sheet1.xml", "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                                        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>packed</t></is></c><c r=\"B1\"><v>42</v></c></row>"
                                        "</sheetData></worksheet>");
    ASSERT_TRUE(test::writeFile(dir.filePath("packed.xlsx"), zip.finish()));
    QProcess p;
    // A profile inside the temporary folder keeps the run apart from the user's own LibreOffice
    // settings. The CSV takes the workbook's base name, so packed.xlsx becomes packed.csv.
    p.start(soffice, {"-env:UserInstallation=file://" + dir.filePath("profile"), "--headless", "--convert-to", "csv",
                      "--outdir", dir.path(), dir.filePath("packed.xlsx")});
    ASSERT_TRUE(p.waitForFinished(120000));
    // The converted text is the proof that the package was opened; trimming drops the line end
    // after the only row.
    EXPECT_EQ(test::readFile(dir.filePath("packed.csv")).trimmed(), QByteArray("packed,42"))
        << p.readAllStandardError().toStdString();
}
