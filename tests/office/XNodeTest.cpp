#include "office/slides/DeckNode.h"
#include "office/XNode.h"
#include "platform/ZipArchive.h"
#include "platform/ZipWriter.h"
#include "WordPackage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

std::shared_ptr<XNode> parse(const char* xml)
{
    return XNode::parse(QByteArray(xml));
}

} // namespace

TEST(XNodeTest, NamesAreCanonicalWhateverThePrefixes)
{
    const auto transitional = parse(R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:p w:rsid="1"/></w:document>)");
    const auto strict = parse(R"(<document xmlns="http://purl.oclc.org/ooxml/wordprocessingml/main" xmlns:ns0="http://purl.oclc.org/ooxml/wordprocessingml/main"><ns0:p ns0:rsid="1"/></document>)");
    for (const auto& root : {transitional, strict}) {
        ASSERT_TRUE(root);
        EXPECT_EQ(root->name, "w:document");
        ASSERT_TRUE(root->child("w:p"));
        EXPECT_EQ(root->child("w:p")->attr("w:rsid"), QString("1"));
        EXPECT_TRUE(root->attrs.isEmpty()); // declarations are not attributes
    }
}

TEST(XNodeTest, NamingEdgeCases)
{
    const auto rels = parse(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="t" Target="a.xml"/></Relationships>)");
    ASSERT_TRUE(rels);
    ASSERT_EQ(rels->descendants("relationships:Relationship").size(), 1u);
    EXPECT_EQ(rels->descendants("relationships:Relationship")[0]->attr("Target"), QString("a.xml"));

    const auto odd = parse(R"(<r xmlns:z="urn:other" xml:space="preserve"><z:a/><q:b/><c xmlns=""/></r>)");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->attr("{http://www.w3.org/XML/1998/namespace}space"), QString("preserve"));
    ASSERT_EQ(odd->children.size(), 3u);
    EXPECT_EQ(odd->children[0]->name, "{urn:other}a");
    EXPECT_EQ(odd->children[1]->name, "b");
    EXPECT_EQ(odd->children[2]->name, "c");

    // The presentation naming: "?" for other namespaces, unbound prefixes as written.
    const auto deck = parseDeckNode(R"(<p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:z="urn:other"><z:a/><q:b/><c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart"/></p:sld>)");
    ASSERT_TRUE(deck);
    EXPECT_EQ(deck->name, "p:sld");
    EXPECT_EQ(deck->children[0]->name, "?:a");
    EXPECT_EQ(deck->children[1]->name, "q:b");
    EXPECT_EQ(deck->children[2]->name, "c:chart");
}

// A prefix bound again inside an element means the inner namespace there
// and the outer one again after it closes, for elements and attributes
// alike, however often the same names were read before.
TEST(XNodeTest, RebindingAPrefixHoldsOnlyInsideItsElement)
{
    const auto root = parse(R"(<r xmlns:a="urn:one"><a:x a:v="1"/><a:x a:v="2"/>)"
                            R"(<q xmlns:a="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><a:x a:v="3"/><a:x a:v="4"/></q>)"
                            R"(<a:x a:v="5"/><q xmlns="urn:two"><x/></q><x/></r>)");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->children.size(), 6u);
    EXPECT_EQ(root->children[0]->name, "{urn:one}x");
    EXPECT_EQ(root->children[1]->attr("{urn:one}v"), QString("2"));
    const XNode& inner = *root->children[2];
    ASSERT_EQ(inner.children.size(), 2u);
    for (const auto& x : inner.children) {
        EXPECT_EQ(x->name, "w:x");
        EXPECT_TRUE(x->attr("w:v"));
    }
    EXPECT_EQ(root->children[3]->name, "{urn:one}x");
    EXPECT_EQ(root->children[3]->attr("{urn:one}v"), QString("5"));
    ASSERT_EQ(root->children[4]->children.size(), 1u);
    EXPECT_EQ(root->children[4]->children[0]->name, "{urn:two}x");
    EXPECT_EQ(root->children[5]->name, "x");
}

TEST(XNodeTest, TextAndBrokenDocuments)
{
    const auto a = parse("<a>x<b>y</b>z<![CDATA[<c>]]></a>");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->allText(), "xz<c>y");
    EXPECT_TRUE(a->child("b")->descendants("b").empty());
    EXPECT_EQ(a->child("missing"), nullptr);

    EXPECT_FALSE(parse("<a><b></a>"));
    EXPECT_FALSE(parse(""));
    EXPECT_TRUE(parse("<a/><junk")); // the error lies after the document element
    // The presentation reader keeps what was started before the break.
    const auto partial = parseDeckNode("<a><b><c/>");
    ASSERT_TRUE(partial);
    EXPECT_TRUE(partial->find("b/c"));
    EXPECT_EQ(partial->find(""), partial.get());
    EXPECT_EQ(partial->find("b/x"), nullptr);
}

TEST(XNodeTest, EntitiesAreNeverExpanded)
{
    // A file the document points at: its words must never enter the tree.
    QTemporaryDir dir;
    const QString secret = dir.filePath("secret.txt");
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("SECRET-WORDS");
    file.close();
    const QByteArray url = QUrl::fromLocalFile(secret).toEncoded();
    const QByteArray documents[] = {
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"" + url + "\">]><a>before &x; after</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><a>before after</a>",
        "<!DOCTYPE a SYSTEM \"" + url + "\"><a>before after</a>",
    };
    for (const QByteArray& xml : documents) {
        SCOPED_TRACE(xml.toStdString());
        const auto root = XNode::parse(xml);
        // Refusing the document is as good as reading it without the file;
        // either way nothing of the file shows.
        const QString text = root ? root->allText() : QString();
        EXPECT_FALSE(text.contains("SECRET")) << text.toStdString();
        if (root) {
            EXPECT_TRUE(text.startsWith("before")) << text.toStdString();
        }
    }
    // An entity of the document itself, nested to blow up: bounded, never
    // anywhere near a billion copies.
    QByteArray laughs = "<!DOCTYPE a [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" +
                  QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    laughs += "]><a>&l9;</a>";
    const auto bomb = XNode::parse(laughs);
    EXPECT_LT(bomb ? bomb->allText().size() : 0, 100000);
}

TEST(XNodeTest, StreamReportsOutermostMatchesAndStops)
{
    std::vector<QString> seen;
    EXPECT_TRUE(XNode::stream("<r><x:row xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                              "<x:row/>t</x:row>u<x:row xmlns:x=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"/></r>",
                              {"x:row"}, [&](std::shared_ptr<XNode> n) {
                                  seen.push_back(n->name + QString::number(n->children.size()) + n->text);
                                  return true;
                              }));
    EXPECT_EQ(seen, (std::vector<QString>{"x:row1t", "x:row0"}));

    int calls = 0;
    EXPECT_TRUE(XNode::stream("<r><i/><i/><i/></r>", {"i"}, [&](auto) { return ++calls < 1; }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(XNode::stream("<r><i/><i></r>", {"i"}, [](auto) { return true; }));
}

TEST(XNodeTest, AttributeReaders)
{
    const auto n = parse(R"(<a i="-12" x="12x" d="2.5" inf="inf" t="on" f="yes"/>)");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->integer("i"), -12);
    EXPECT_EQ(n->integer("x"), std::nullopt);
    EXPECT_EQ(n->number("d"), 2.5);
    EXPECT_EQ(n->number("inf"), std::nullopt);
    EXPECT_EQ(n->flag("t"), true);
    EXPECT_EQ(n->flag("f"), false);
    EXPECT_EQ(n->flag("none"), std::nullopt);
}

TEST(XNodeTest, PartPaths)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"../media/image1.png", "word", "media/image1.png"},
        {"media/image1.png", "word", "word/media/image1.png"},
        {"/word/media/a.png", "word", "word/media/a.png"},
        {"../../a.xml", "word", "a.xml"},
        {"./b/./c.xml", "ppt/slides", "ppt/slides/b/c.xml"},
    };
    for (const auto& [target, base, expected] : cases)
        EXPECT_EQ(resolvePartPath(target, base), expected) << target;
}

namespace {

QByteArray nested(const char* name, int depth, const QByteArray& inside = {})
{
    const QByteArray open = QByteArray("<") + name + ">";
    const QByteArray close = QByteArray("</") + name + ">";
    return open.repeated(depth) + inside + close.repeated(depth);
}

} // namespace

TEST(XNodeTest, NestingPastTheDepthFailsWithoutOverflow)
{
    // At the cap the tree reads whole; one level past it, and far past it,
    // the parse fails in every naming (the presentation one included, which
    // otherwise keeps what broken XML had started) and refuses the budget.
    struct Case {
        int depth;
        bool reads;
    };
    for (const Case c : {Case{XNode::maxDepth, true}, Case{XNode::maxDepth + 1, false}, Case{100'000, false}}) {
        SCOPED_TRACE(c.depth);
        for (const XNode::Naming* naming : {&XNode::Naming::word(), &XNode::Naming::deck()}) {
            ReadBudget budget;
            const auto root = XNode::parse(nested("a", c.depth, "t"), *naming, &budget);
            EXPECT_EQ(bool(root), c.reads);
            EXPECT_EQ(budget.spent(), !c.reads);
            if (root) {
                EXPECT_EQ(root->allText(), "t");
                EXPECT_EQ(root->descendants("a").size(), size_t(c.depth - 1));
            }
        }
        ReadBudget budget;
        int reported = 0;
        EXPECT_EQ(XNode::stream(nested("r", c.depth), {"r"}, [&](auto) { return ++reported > 0; },
                                XNode::Naming::word(), &budget),
                  c.reads);
        EXPECT_EQ(budget.spent(), !c.reads);
    }
}

TEST(XNodeTest, ElementsAndBytesAreChargedToTheFilesBudget)
{
    // Two parts of one file share a budget: each alone fits, together they
    // do not, and after that nothing more is read.
    const QByteArray part = "<r>" + QByteArray("<p/>").repeated(600) + "</r>";
    ReadBudget budget(1'000'000, 1'000);
    EXPECT_TRUE(XNode::parse(part, XNode::Naming::word(), &budget));
    EXPECT_FALSE(budget.spent());
    EXPECT_FALSE(XNode::parse(part, XNode::Naming::word(), &budget));
    EXPECT_TRUE(budget.spent());
    EXPECT_FALSE(XNode::parse("<r/>", XNode::Naming::word(), &budget));

    ReadBudget bytes(100, 1'000'000);
    EXPECT_FALSE(XNode::parse(part, XNode::Naming::word(), &bytes));
    EXPECT_TRUE(bytes.spent());

    // Without a budget of its own a parse still stops at the default one.
    const QByteArray flood = "<r>" + QByteArray("<p/>").repeated(ReadBudget::defaultElements + 1) + "</r>";
    EXPECT_FALSE(XNode::parse(flood));
}

// A stream lets each element go once reported, so a file of more items than
// a tree may hold streams through on its bytes alone; but one item that holds
// more than a whole tree stops it and refuses the file.
TEST(XNodeTest, StreamsChargeBytesAndBoundEachItem)
{
    const QByteArray items = "<r>" + QByteArray("<i><t>x</t></i>").repeated(3'000) + "</r>";
    ReadBudget budget(1'000'000, 1'000);
    qint64 reported = 0;
    EXPECT_TRUE(XNode::stream(items, {"i"}, [&](auto) { return ++reported > 0; }, XNode::Naming::word(), &budget));
    EXPECT_EQ(reported, 3'000);
    EXPECT_FALSE(budget.spent());

    ReadBudget bytes(100, 1'000'000);
    EXPECT_FALSE(XNode::stream(items, {"i"}, [](auto) { return true; }, XNode::Naming::word(), &bytes));
    EXPECT_TRUE(bytes.spent());

    const QByteArray overfull =
        "<r><i/><i>" + QByteArray("<t/>").repeated(ReadBudget::defaultElements) + "</i><i/></r>";
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "own budget" : "the file's budget");
        ReadBudget file;
        reported = 0;
        EXPECT_FALSE(XNode::stream(overfull, {"i"}, [&](auto) { return ++reported > 0; }, XNode::Naming::word(),
                                   own ? nullptr : &file));
        EXPECT_EQ(reported, 1);
        EXPECT_EQ(file.spent(), !own);
    }
}

// A part parsed as it is inflated reads as its bytes would, and a part that
// cannot be inflated whole gives no tree at all, even under a naming that
// keeps what broken XML had started; one past the limit is told apart.
TEST(XNodeTest, PartsParsedAsTheyInflate)
{
    const QByteArray xml = "<r>" + QByteArray("<p a=\"1\">text</p>").repeated(200'000) + "</r>";
    ZipWriter writer;
    writer.add(QStringLiteral("part.xml"), xml);
    const QByteArray whole = writer.finish();
    // The same archive with the part's stream cut short.
    QByteArray cut = whole;
    const auto entry = ZipArchive::open(whole)->entries().value(QStringLiteral("part.xml"));
    for (qint64 i = entry.headerOffset + 30 + 8 + entry.compressedSize / 2; i < entry.headerOffset + 30 + 8 + entry.compressedSize; ++i)
        cut[i] = char(0xFF);
    const auto zip = ZipArchive::open(whole);
    const auto broken = ZipArchive::open(cut);
    ASSERT_TRUE(zip && broken);

    for (const XNode::Naming* naming : {&XNode::Naming::word(), &XNode::Naming::deck()}) {
        const auto fromBytes = XNode::parse(xml, *naming);
        bool over = true;
        const auto fromZip = XNode::parse(*zip, QStringLiteral("part.xml"), xml.size(), *naming, nullptr, &over);
        ASSERT_TRUE(fromBytes && fromZip);
        EXPECT_FALSE(over);
        EXPECT_EQ(fromZip->children.size(), fromBytes->children.size());
        EXPECT_EQ(fromZip->allText(), fromBytes->allText());

        EXPECT_FALSE(XNode::parse(*broken, QStringLiteral("part.xml"), xml.size(), *naming));
        EXPECT_FALSE(XNode::parse(*zip, QStringLiteral("missing.xml"), xml.size(), *naming));
        EXPECT_FALSE(XNode::parse(*zip, QStringLiteral("part.xml"), xml.size() - 1, *naming, nullptr, &over));
        EXPECT_TRUE(over);
    }
}

// A part measured as it inflates stops at the first bound it passes: near
// its start, the file is refused there even though the part's end could not
// be inflated at all. A part damaged past where it was read to, within every
// bound, is no refusal, as broken XML is none.
TEST(XNodeTest, PartsMeasuredAsTheyInflateStopAtTheFirstBound)
{
    // About 8 MB of XML, eight of the pieces it is inflated in.
    const QByteArray flat = "<r>" + QByteArray("<p/>").repeated(2'000'000) + "</r>";
    const QByteArray deepFirst = "<r>" + nested("d", XNode::maxDepth + 1) + QByteArray("<p/>").repeated(2'000'000) + "</r>";
    constexpr qint64 plenty = 1LL << 40;
    struct Case {
        const char* name;
        const QByteArray& xml;
        qint64 bytes, elements;
        bool refused;
    };
    const Case cases[] = {
        {"elements", flat, plenty, 10'000, true},
        {"bytes", flat, 2 * 1024 * 1024, plenty, true},
        {"depth", deepFirst, plenty, plenty, true},
        {"within every bound", flat, plenty, plenty, false},
    };
    for (const Case& c : cases) {
        ZipWriter writer;
        writer.add(QStringLiteral("part.xml"), c.xml);
        const QByteArray whole = writer.finish();
        for (const bool damaged : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (damaged ? ", damaged tail" : ", whole"));
            const auto zip = ZipArchive::open(damaged ? test::damagedTail(whole, QStringLiteral("part.xml")) : whole);
            ASSERT_TRUE(zip);
            if (damaged) {
                ASSERT_FALSE(zip->data(QStringLiteral("part.xml")));
            }
            ReadBudget budget(c.bytes, c.elements);
            EXPECT_EQ(XNode::measure(*zip, QStringLiteral("part.xml"), budget), !c.refused);
            EXPECT_EQ(budget.spent(), c.refused);
            if (!damaged) {
                ReadBudget fromBytes(c.bytes, c.elements);
                EXPECT_EQ(XNode::measure(c.xml, fromBytes), !c.refused);
            }
        }
    }
    ReadBudget budget;
    ZipWriter writer;
    writer.add(QStringLiteral("part.xml"), flat);
    EXPECT_TRUE(XNode::measure(*ZipArchive::open(writer.finish()), QStringLiteral("missing.xml"), budget));
    EXPECT_FALSE(budget.spent());
}

TEST(XNodeTest, DeepTreesAreFreedAndWalkedWithoutRecursion)
{
    // Trees made by hand are not bound by the parser's depth: a million
    // levels are walked and freed on the normal stack.
    constexpr int depth = 1'000'000;
    auto root = std::make_shared<XNode>("a");
    XNode* last = root.get();
    for (int i = 0; i < depth; ++i) {
        auto child = std::make_shared<XNode>("a");
        child->text = i % 100'000 == 0 ? QStringLiteral("x") : QString();
        last->children.push_back(child);
        last = child.get();
    }
    EXPECT_EQ(root->allText(), QString("x").repeated(10));
    EXPECT_EQ(root->descendants("a").size(), size_t(depth));
    root.reset();

    // A subtree still held elsewhere survives its parent.
    auto parent = std::make_shared<XNode>("p");
    auto kept = std::make_shared<XNode>("k");
    kept->children.push_back(std::make_shared<XNode>("g"));
    parent->children.push_back(kept);
    parent.reset();
    ASSERT_EQ(kept->children.size(), 1u);
    EXPECT_EQ(kept->children[0]->name, "g");
}

// A part streamed by its top-level children: each finished child of the
// document element is reported, those of the first opened element (a body)
// instead of it; the outcome of broken or hostile XML is the tree parse's,
// and every element costs the budget what a parse charges.
TEST(XNodeTest, StreamedChildrenOfAPart)
{
    struct Case {
        const char* name;
        QByteArray xml;
        bool read;
        QStringList seen; // name, then "+" when inside the body, then the number of children
    };
    const Case cases[] = {
        {"body and its neighbours", "<d><pre><x/></pre><b><p><r/>t</p><q/></b><b><p/></b><post/></d>", true,
         {"pre-1", "p+1", "q+0", "b-1", "post-0"}},
        {"no body", "<d><p/><p/></d>", true, {"p-0", "p-0"}},
        {"broken after the document element", "<d><b><p/></b></d><junk", true, {"p+0"}},
        {"broken inside the body", "<d><b><p/><p></b></d>", false, {"p+0"}},
        {"empty", "", false, {}},
        {"nested past the depth",
         "<d><b>" + QByteArray("<p>").repeated(XNode::maxDepth) + QByteArray("</p>").repeated(XNode::maxDepth) + "</b></d>",
         false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZipWriter writer;
        writer.add(QStringLiteral("part.xml"), c.xml);
        const auto zip = ZipArchive::open(writer.finish());
        ASSERT_TRUE(zip);
        QStringList seen;
        ReadBudget budget;
        const bool read = XNode::streamChildren(
            *zip, QStringLiteral("part.xml"), 1 << 20, QStringLiteral("b"),
            [&](std::shared_ptr<XNode> n, bool inside) {
                seen << n->name + (inside ? u'+' : u'-') + QString::number(n->children.size());
                return true;
            },
            XNode::Naming::word(), &budget);
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(read, bool(XNode::parse(c.xml))) << "the tree parse agrees";
    }

    const QByteArray xml = "<d><b>" + QByteArray("<p><r><t>x</t></r></p>").repeated(300) + "</b></d>";
    ZipWriter writer;
    writer.add(QStringLiteral("part.xml"), xml);
    const auto zip = ZipArchive::open(writer.finish());
    ASSERT_TRUE(zip);
    const auto stream = [&](ReadBudget* budget, qint64 limit, int stopAfter) {
        int reported = 0;
        const bool read = XNode::streamChildren(
            *zip, QStringLiteral("part.xml"), limit, QStringLiteral("b"), [&](auto, bool) { return ++reported < stopAfter; },
            XNode::Naming::word(), budget);
        return std::pair(read, reported);
    };
    // The same elements as a tree of the whole part: 2 + 300 × 3.
    ReadBudget fits(1'000'000, 902), short_(1'000'000, 901);
    EXPECT_EQ(stream(&fits, xml.size(), 1'000), std::pair(true, 300));
    EXPECT_FALSE(fits.spent());
    EXPECT_FALSE(stream(&short_, xml.size(), 1'000).first);
    EXPECT_TRUE(short_.spent());
    ReadBudget tree(1'000'000, 901);
    EXPECT_FALSE(XNode::parse(xml, XNode::Naming::word(), &tree));
    // Stopped, the rest is never read or charged.
    ReadBudget few(1'000'000, 902);
    EXPECT_EQ(stream(&few, xml.size(), 5), std::pair(true, 5));
    EXPECT_TRUE(few.chargeElements(902 - 2 - 5 * 3)) << "more than the five read were charged";
    // Missing, or past the limit: nothing is inflated.
    EXPECT_EQ(stream(nullptr, xml.size() - 1, 1'000), std::pair(false, 0));
    EXPECT_FALSE(XNode::streamChildren(*zip, QStringLiteral("missing.xml"), 1 << 20, QStringLiteral("b"),
                                       [](auto, bool) { return true; }));
}
