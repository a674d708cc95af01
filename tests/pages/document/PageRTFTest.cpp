#include "pages/PageTestSupport.h"

#include "pages/document/PageDocument.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageRTF.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace corbelia;
using corbelia::test::written;

namespace {

// Each paragraph of the document as "kind depth: text".
QStringList lines(const QByteArray& rtf)
{
    const std::optional<QJsonObject> doc = PageRTF::rtfDocument(rtf);
    if (!doc) return {QStringLiteral("none")};
    const AttributedText text = PageDocument::attributedText(*doc, {}, false, false);
    QStringList out;
    for (const AttributedText::Paragraph& p : text.paragraphs()) {
        const Attributes& a = text.attributes(p.start);
        out << QStringLiteral("%1%2: %3")
                   .arg(stringAttribute(a, PageKey::block).value_or(QStringLiteral("?")))
                   .arg(intAttribute(a, PageKey::depth).value_or(-1))
                   .arg(text.string().mid(p.start, p.length));
    }
    return out;
}

QString content(const QByteArray& rtf)
{
    const std::optional<QJsonObject> doc = PageRTF::rtfDocument(rtf);
    return doc ? written(doc->value(QStringLiteral("content"))) : QStringLiteral("none");
}

// A list table as a text editor writes it: one list, three levels.
const QByteArray cocoaLists = R"({\rtf1\ansi\ansicpg1252\cocoartf2759
{\fonttbl\f0\fswiss\fcharset0 Helvetica;}
{\colortbl;\red255\green255\blue255;}
{\*\listtable{\list\listtemplateid1\listhybrid{\listlevel\levelnfc0\levelnfcn0\leveljc0\leveljcn0\levelfollow0\levelstartat1\levelspace360\levelindent0{\*\levelmarker \{decimal\}.}{\leveltext\leveltemplateid1\'02\'00.;}{\levelnumbers\'01;}\fi-360\li720\lin720 }{\listlevel\levelnfc4\levelnfcn4\leveljc0\leveljcn0\levelfollow0\levelstartat1\levelspace360\levelindent0{\*\levelmarker \{lower-alpha\}.}{\leveltext\leveltemplateid2\'02\'01.;}{\levelnumbers\'01;}\fi-360\li1440\lin1440 }{\listlevel\levelnfc2\levelnfcn2\leveljc0\leveljcn0\levelfollow0\levelstartat1\levelspace360\levelindent0{\*\levelmarker \{lower-roman\}.}{\leveltext\leveltemplateid3\'02\'02.;}{\levelnumbers\'01;}\fi-360\li2160\lin2160 }\listid1}
{\list\listtemplateid2\listhybrid{\listlevel\levelnfc23\levelnfcn23\leveljc0\leveljcn0\levelfollow0\levelstartat1\levelspace360\levelindent0{\*\levelmarker \{disc\}}{\leveltext\leveltemplateid101\'01\uc0\u8226 ;}{\levelnumbers;}\fi-360\li720\lin720 }\listid2}}
{\*\listoverridetable{\listoverride\listid1\listoverridecount0\ls1}{\listoverride\listid2\listoverridecount0\ls2}}
\pard\tx220\tx720\pardeftab720\li720\fi-720\partightenfactor0
\ls1\ilvl0\cf0 {\listtext	1.	}One\
\ls1\ilvl1{\listtext	a.	}Two\
\ls1\ilvl2{\listtext	i.	}Three\
\pard\pardeftab720\partightenfactor0
\cf0 Plain\
\pard\ls2\ilvl0{\listtext	\uc0\u8226 	}Dot}
)";

// A bullet list as a word processor writes it.
const QByteArray wordBullets = R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\froman\fcharset0 Times New Roman;}{\f3\fbidi \froman\fcharset2\fprq2 Symbol;}}
{\*\listtable{\list\listtemplateid-1{\listlevel\levelnfc23\levelnfcn23\leveljc0\leveljcn0\levelfollow0\levelstartat1\levelspace0\levelindent0{\leveltext\leveltemplateid67698689\'01\u-3913 ?;}{\levelnumbers;}\f3\fbias0 \fi-360\li720\lin720 }{\listname ;}\listid1450512}}
{\*\listoverridetable{\listoverride\listid1450512\listoverridecount0\ls1}}
{\*\rsidtbl \rsid1}{\info{\title Notes}{\author Someone}}
\pard\plain \ltrpar\ql \fi-360\li720\ri0\widctlpar\ls1\ilvl0 {\listtext\pard\plain\ltrpar \f3\fs24 \loch\af3\hich\af3\dbch\af0\insrsid1 \loch\af3\hich\af3\dbch\af0 \'b7\tab}{\insrsid1 First item}
\par {\listtext\pard\plain\ltrpar \f3\fs24 \'b7\tab}Second\par }
)";

} // namespace

TEST(PageRTF, ListsKeepKindAndDepthWithoutTypedMarkers)
{
    EXPECT_EQ(lines(cocoaLists), (QStringList{QStringLiteral("ol0: One"), QStringLiteral("ol1: Two"), QStringLiteral("ol2: Three"),
                                              QStringLiteral("p0: Plain"), QStringLiteral("ul0: Dot")}));
    // Without a typed marker the paragraph's own first tab is text, not a marker.
    const QByteArray unmarked = cocoaLists.left(cocoaLists.indexOf("\\pard")) + "\\pard\\ls1\\ilvl0 Name\tValue\\par}";
    EXPECT_EQ(lines(unmarked), QStringList{QStringLiteral("ol0: Name Value")});
    EXPECT_EQ(lines(wordBullets), (QStringList{QStringLiteral("ul0: First item"), QStringLiteral("ul0: Second")}));
}

TEST(PageRTF, MarksAndLinks)
{
    const QByteArray rtf = R"({\rtf1\ansi {\b bold} {\i it\i0 al} {\strike gone}\strike0  {\ul under}\ulnone  )"
                           R"({\field{\*\fldinst{HYPERLINK "https://example.com/a"}}{\fldrslt{\ul\cf2 site}}} )"
                           R"rtf({\field{\*\fldinst{HYPERLINK "javascript:alert(1)"}}{\fldrslt bad}}\par})rtf";
    EXPECT_EQ(content(rtf).toStdString(),
              R"([{"content":[{"marks":[{"type":"bold"}],"text":"bold","type":"text"},{"text":" ","type":"text"},)"
              R"({"marks":[{"type":"italic"}],"text":"it","type":"text"},{"text":"al ","type":"text"},)"
              R"({"marks":[{"type":"strike"}],"text":"gone","type":"text"},{"text":" ","type":"text"},)"
              R"({"marks":[{"type":"underline"}],"text":"under","type":"text"},{"text":" ","type":"text"},)"
              R"({"marks":[{"attrs":{"class":"text-accent-blue underline underline-offset-2","href":"https:\/\/example.com\/a","rel":"noopener noreferrer nofollow","target":"_blank","title":null},"type":"link"}],"text":"site","type":"text"},)"
              R"({"text":" bad","type":"text"}],"type":"paragraph"}])");
}

TEST(PageRTF, CharactersFromEscapesAndCodePages)
{
    struct Case {
        QByteArray rtf;
        QString text;
    };
    const Case cases[] = {
        {R"({\rtf1\ansi \'93quoted\'94 caf\'e9})", QStringLiteral("\u201Cquoted\u201D café")},
        {R"({\rtf1\ansi\uc1 \u8364?\u-10179\'3f\u-8704\'3f{\uc2 \u915\'c3\'c3}\u233 ?x})", QStringLiteral("€😀Γéx")},
        {R"({\rtf1\ansi\uc0 \u8226 x})", QStringLiteral("•x")},
        {R"({\rtf1\ansi{\fonttbl{\f1\fcharset128 MS Mincho;}{\f2\fcharset204 Arial;}}{\f1 \'82\'a0\'83e}{\f2 \'c4\'e0})", QStringLiteral("あテДа")},
        {R"({\rtf1\mac \'8e})", QStringLiteral("é")},
        {R"({\rtf1 a\tab b\~c\emdash d\line e\-f\{g\}\\})", QStringLiteral("a b\u00A0c\u2014d\u2028ef{g}\\")},
        {R"({\rtf1 before{\*\shppict{\pict\pngblip 89504e47}}{\nonshppict{\pict 00}} after})", QStringLiteral("before after")},
        {R"({\rtf1 a\bin5 {}}\}b})", QStringLiteral("ab")},
    };
    for (const Case& c : cases) {
        const QStringList l = lines(c.rtf);
        ASSERT_EQ(l.size(), 1) << c.rtf.constData();
        EXPECT_EQ(l.first(), QStringLiteral("p0: ") + c.text) << c.rtf.constData();
    }
}

TEST(PageRTF, EmptyLines)
{
    EXPECT_EQ(lines(R"({\rtf1 one\par two\par\par\par})"), (QStringList{QStringLiteral("p0: one"), QStringLiteral("p0: two")}));
    EXPECT_EQ(lines(R"({\rtf1 \par\par\par})"), QStringList{QStringLiteral("p0: ")});
    EXPECT_EQ(lines(R"({\rtf1 })"), QStringList{QStringLiteral("none")});
    EXPECT_EQ(lines("plain text"), QStringList{QStringLiteral("none")});
    EXPECT_EQ(lines(""), QStringList{QStringLiteral("none")});
}

TEST(PageRTF, HostileInputFailsCleanly)
{
    QByteArray deep = "{\\rtf1 ";
    deep += QByteArray(200000, '{') + "deep" + QByteArray(10, '}');
    QByteArray wide = "{\\rtf1 ";
    for (int i = 0; i < 20000; ++i) wide += "{\\b x}{\\*\\unknown y}";
    const QByteArray inputs[] = {
        deep,
        wide,
        "{\\rtf1 }}}}}}} after\\par}}}",
        "{\\rtf1 {\\b trunc",
        "{\\rtf1 text\\",
        "{\\rtf1 text\\'",
        "{\\rtf1 text\\'4",
        "{\\rtf1 \\u",
        "{\\rtf1 \\u-99999999999999 \\uc99999999999 x",
        "{\\rtf1 \\bin99999999999 x",
        "{\\rtf1 \\ls99\\ilvl99 x\\par}",
        "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"unterminated}{\\fldrslt x}}",
        "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \\\\l}{\\fldrslt x}}}",
        "{\\rtf1 \\abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz123456789012345 x}",
    };
    for (const QByteArray& input : inputs) {
        const std::optional<QJsonObject> doc = PageRTF::rtfDocument(input);
        if (doc) {
            EXPECT_EQ(doc->value(QStringLiteral("type")).toString(), QStringLiteral("doc"));
        }
    }
    EXPECT_TRUE(content(deep).contains(QStringLiteral("deep")));
    EXPECT_TRUE(content("{\\rtf1 }}}}}}} after\\par}}}").contains(QStringLiteral("after")));
}

TEST(PageRTF, RandomBytesNeverCrash)
{
    // Random bytes after a valid header, and random mutations of real RTF:
    // the reader must end every time, with a document or without one.
    QRandomGenerator random(20240611);
    const QByteArray alphabet = "{}\\'*abcdefghilnprstuv0123456789- \t\n;\"";
    const QByteArray seeds[] = {cocoaLists, wordBullets};
    for (int round = 0; round < 3000; ++round) {
        QByteArray input;
        if (round % 2 == 0) {
            input = "{\\rtf1 ";
            const int length = static_cast<int>(random.bounded(400));
            for (int i = 0; i < length; ++i)
                input += round % 4 == 0 ? static_cast<char>(random.bounded(256)) : alphabet[random.bounded(alphabet.size())];
        } else {
            input = seeds[random.bounded(2)];
            for (int m = 0; m < 8; ++m) {
                const qsizetype at = random.bounded(input.size());
                switch (random.bounded(3)) {
                case 0: input[at] = static_cast<char>(random.bounded(256)); break;
                case 1: input.remove(at, random.bounded(20)); break;
                default: input.insert(at, alphabet.mid(random.bounded(alphabet.size()), 3)); break;
                }
            }
            if (round % 3 == 0) input.truncate(random.bounded(input.size()));
        }
        const std::optional<QJsonObject> doc = PageRTF::rtfDocument(input);
        if (doc) {
            ASSERT_FALSE(PageJSON::content(*doc).isEmpty());
        }
    }
}
