/*
 * Builds a complete .docx package in memory from a document tree and, if given, the bytes of the
 * package it replaces. write() first lets keptParts read page setup, styles and core properties
 * from the old package, because the text width found there sizes the images and tables of the
 * body. BodyWriter then produces the body, and only afterwards can its relationships and numbering
 * be written, since the walk collects what they list. The other parts are fixed markup or merged
 * from what was kept. Part names, relationship ids and content types are spelled out in separate
 * functions and have to agree.
 */
#include "office/word/DocxWriter.h"

#include "office/word/DocxReader.h"
#include "platform/ZipArchive.h"
#include "platform/ZipWriter.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

namespace corbelia::DocxWriter {

namespace {

// In twips: 6.5 inches at 1440 per inch. It serves as the text width when the old page setup gives
// none that can be used.
constexpr qint64 defaultWidth = 9360;
const QString declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
const QString plainDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

struct Section {
    // noPackage means there was no readable old package, noPageSize that there was one without a
    // usable page size. sectionProperties falls back to the default page for both, but still uses
    // kept margins in the second case.
    enum class Orientation { portrait, landscape, noPageSize, noPackage };
    qint64 width = 11906;
    qint64 height = 16838;
    Orientation orientation = Orientation::noPackage;
    std::optional<qint64> top, bottom, header, footer;
    std::optional<qint64> left, right; // both or neither
    qint64 textWidth = defaultWidth;
};

// What is carried over from the replaced package. An empty optional tells stylesPart or corePart
// to write that part from scratch.
struct Kept {
    Section section;
    std::optional<QString> styles;
    std::optional<QString> core;
};

// The table declare() looks prefixes up in. A prefix used in a root element built with declare()
// needs a row here, because names that aren't found are passed over without an error.
const QList<std::pair<const char*, const char*>>& namespaces()
{
    static const QList<std::pair<const char*, const char*>> table = {
        {"wpc", "http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas"},
        {"mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
        {"o", "urn:schemas-microsoft-com:office:office"},
        {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
        {"m", "http://schemas.openxmlformats.org/officeDocument/2006/math"},
        {"v", "urn:schemas-microsoft-com:vml"},
        {"wp14", "http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing"},
        {"wp", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"},
        {"w10", "urn:schemas-microsoft-com:office:word"},
        {"w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main"},
        {"w14", "http://schemas.microsoft.com/office/word/2010/wordml"},
        {"w15", "http://schemas.microsoft.com/office/word/2012/wordml"},
        {"wpg", "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup"},
        {"wpi", "http://schemas.microsoft.com/office/word/2010/wordprocessingInk"},
        {"wne", "http://schemas.microsoft.com/office/word/2006/wordml"},
        {"wps", "http://schemas.microsoft.com/office/word/2010/wordprocessingShape"},
        {"cx", "http://schemas.microsoft.com/office/drawing/2014/chartex"},
        {"cx1", "http://schemas.microsoft.com/office/drawing/2015/9/8/chartex"},
        {"cx2", "http://schemas.microsoft.com/office/drawing/2015/10/21/chartex"},
        {"cx3", "http://schemas.microsoft.com/office/drawing/2016/5/9/chartex"},
        {"cx4", "http://schemas.microsoft.com/office/drawing/2016/5/10/chartex"},
        {"cx5", "http://schemas.microsoft.com/office/drawing/2016/5/11/chartex"},
        {"cx6", "http://schemas.microsoft.com/office/drawing/2016/5/12/chartex"},
        {"cx7", "http://schemas.microsoft.com/office/drawing/2016/5/13/chartex"},
        {"cx8", "http://schemas.microsoft.com/office/drawing/2016/5/14/chartex"},
        {"aink", "http://schemas.microsoft.com/office/drawing/2016/ink"},
        {"am3d", "http://schemas.microsoft.com/office/drawing/2017/model3d"},
        {"w16cex", "http://schemas.microsoft.com/office/word/2018/wordml/cex"},
        {"w16cid", "http://schemas.microsoft.com/office/word/2016/wordml/cid"},
        {"w16", "http://schemas.microsoft.com/office/word/2018/wordml"},
        {"w16sdtdh", "http://schemas.microsoft.com/office/word/2020/wordml/sdtdatahash"},
        {"w16se", "http://schemas.microsoft.com/office/word/2015/wordml/symex"},
    };
    return table;
}

// Turns "r w" into two xmlns attributes, each with a space in front, in the order asked for. A
// prefix that a root element names in mc:Ignorable has to be in its list, as an undeclared one
// there makes the part invalid.
QString declare(const QString& prefixes)
{
    QString out;
    for (const QString& prefix : prefixes.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        for (const auto& [name, uri] : namespaces())
            if (prefix == QLatin1String(name))
                out += QStringLiteral(" xmlns:") + prefix + QStringLiteral("=\"") + QLatin1String(uri) + u'"';
    return out;
}

const QString commonSet = QStringLiteral("wpc mc o r m v wp14 wp w10 w w14 w15 wpg wpi wne wps");

// A part with broken UTF-8 is treated like a missing one, so damaged text is not merged into the
// new package.
std::optional<QString> utf8(const std::optional<QByteArray>& bytes)
{
    if (!bytes) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(*bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// Reads the w: attributes of the first element with this tag. A value must consist of word
// characters, or of digits with an optional minus, so "12.5" is left out as if absent. tag goes
// into the pattern unescaped and has to be a plain name; the word boundary keeps it from matching
// a longer one.
QHash<QString, QString> attributes(const QString& tag, const QString& text)
{
    QHash<QString, QString> out;
    const QRegularExpression element(QStringLiteral("<w:") + tag + QStringLiteral(R"(\b([^>]*)>)"));
    const QRegularExpressionMatch match = element.match(text);
    if (!match.hasMatch()) return out;
    static const QRegularExpression pair(QStringLiteral(R"re(w:(\w+)="(-?\d+|\w+)")re"));
    for (const QRegularExpressionMatch& m : pair.globalMatch(match.captured(1))) out.insert(m.captured(1), m.captured(2));
    return out;
}

// The pattern refuses spaces and plus signs, which toLongLong would accept, and toLongLong catches
// what the pattern can't: a run of digits too long for 64 bits.
std::optional<qint64> integer(const std::optional<QString>& value)
{
    static const QRegularExpression digits(QStringLiteral(R"(^-?\d+$)"));
    if (!value || !digits.match(*value).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 number = value->toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<QString> get(const QHash<QString, QString>& attrs, const char* name)
{
    const QString key = QLatin1String(name);
    return attrs.contains(key) ? std::optional<QString>(attrs.value(key)) : std::nullopt;
}

// A missing piece leaves its default in place, so the result can be used without further checks.
// No bytes or an unreadable archive give a Section in state noPackage and neither styles nor core
// properties.
Kept keptParts(const std::optional<QByteArray>& original)
{
    Kept kept;
    const std::optional<ZipArchive> zip = original ? ZipArchive::open(*original) : std::nullopt;
    if (!zip) return kept;
    kept.styles = utf8(DocxReader::part(*zip, QStringLiteral("word/styles.xml")));
    kept.core = utf8(DocxReader::part(*zip, QStringLiteral("docProps/core.xml")));
    // The page setup lives in the main part the package names, which need
    // not be word/document.xml.
    const QString document = utf8(DocxReader::part(*zip, DocxReader::mainPartPath(*zip))).value_or(QString());
    // The last sectPr of the body describes the final section; earlier ones sit inside paragraphs
    // and end the sections before it. The new document has a single section, which takes over this
    // setup.
    const qsizetype last = document.lastIndexOf(QLatin1String("<w:sectPr"));
    const QString section = last < 0 ? QString() : document.mid(last);

    Section& s = kept.section;
    const QHash<QString, QString> size = attributes(QStringLiteral("pgSz"), section);
    const QHash<QString, QString> margins = attributes(QStringLiteral("pgMar"), section);
    const std::optional<qint64> w = integer(get(size, "w"));
    const std::optional<qint64> h = integer(get(size, "h"));
    // Width and height count only as a pair, so a half-given size never mixes with a default side.
    if (w && h && *w != 0 && *h != 0) {
        s.width = *w;
        s.height = *h;
        s.orientation = get(size, "orient") == QStringLiteral("landscape") ? Section::Orientation::landscape
                                                                           : Section::Orientation::portrait;
    } else {
        s.orientation = Section::Orientation::noPageSize;
    }
    const std::optional<qint64> left = integer(get(margins, "left"));
    const std::optional<qint64> right = integer(get(margins, "right"));
    // The side margins decide for all six values: without both, top, bottom, header and footer are
    // not read either. With both, each of those four may still be absent and gets its own default
    // in sectionProperties.
    if (left && right) {
        s.left = left;
        s.right = right;
        s.top = integer(get(margins, "top"));
        s.bottom = integer(get(margins, "bottom"));
        s.header = integer(get(margins, "header"));
        s.footer = integer(get(margins, "footer"));
    }
    // A page 12240 wide with side margins of 1440 leaves 12240 - 1440 - 1440 = 9360, and one of
    // 11906 leaves 9026. A rest of 1440 or less, one inch, is not taken, and the default width
    // stays.
    if (w && *w != 0 && left && right) {
        qint64 rest = 0;
        // Widths so large that the subtraction overflows count as unknown.
        if (!__builtin_sub_overflow(*w, *left, &rest) && !__builtin_sub_overflow(rest, *right, &rest) && rest > 1440)
            s.textWidth = rest;
    }
    static const QRegularExpression stylesTag(QStringLiteral(R"(<w:styles\b)"));
    if (kept.styles && !stylesTag.match(*kept.styles).hasMatch()) kept.styles.reset();
    return kept;
}

// Writes the single sectPr that closes the body. Its children follow the schema's order: page
// size, margins, page numbering, grid. Sizes are in twips, and 11906 by 16838 is A4.
QString sectionProperties(const Section& s)
{
    const bool noPackage = s.orientation == Section::Orientation::noPackage;
    const bool sized = s.orientation == Section::Orientation::portrait || s.orientation == Section::Orientation::landscape;
    const qint64 width = sized ? s.width : 11906;
    const qint64 height = sized ? s.height : 16838;
    const QString orient = s.orientation == Section::Orientation::landscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
    qint64 top = 1440, right = 1440, bottom = 1440, left = 1440, header = 708, footer = 708;
    if (!noPackage && s.left && s.right) {
        left = *s.left;
        right = *s.right;
        top = s.top.value_or(1440);
        bottom = s.bottom.value_or(1440);
        header = s.header.value_or(708);
        footer = s.footer.value_or(708);
    }
    auto n = [](qint64 v) { return QString::number(v); };
    return QStringLiteral("<w:sectPr><w:pgSz w:w=\"") + n(width) + QStringLiteral("\" w:h=\"") + n(height) +
           QStringLiteral("\" w:orient=\"") + orient + QStringLiteral("\"/><w:pgMar w:top=\"") + n(top) +
           QStringLiteral("\" w:right=\"") + n(right) + QStringLiteral("\" w:bottom=\"") + n(bottom) +
           QStringLiteral("\" w:left=\"") + n(left) + QStringLiteral("\" w:header=\"") + n(header) +
           QStringLiteral("\" w:footer=\"") + n(footer) +
           QStringLiteral("\" w:gutter=\"0\"/><w:pgNumType/><w:docGrid w:linePitch=\"360\"/></w:sectPr>");
}

// One style definition. A null pointer leaves its element out, and pPr and rPr hold finished
// markup that goes between the enclosing tags unescaped.
struct StyleRow {
    const char* id;
    const char* type;
    const char* name;
    const char* basedOn;
    const char* next;
    const char* link;
    const char* priority;
    bool qFormat, semiHidden, unhide;
    const char* pPr;
    const char* rPr;
};

// The ids are a contract with other code: the body writer names the headings, ListParagraph and
// Hyperlink, and notesPart names the two reference styles. stylesPart drops a kept style with one
// of these ids, so a new row here also overrides that style in the replaced document. Normal and
// DefaultParagraphFont are not rows, so kept definitions of them survive.
const std::vector<StyleRow>& writerStyleRows()
{
    static const char* noteSpacing = "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>";
    static const std::vector<StyleRow> rows = {
        {"Title", "paragraph", "Title", "Normal", "Normal", nullptr, nullptr, true, false, false, nullptr,
         "<w:sz w:val=\"56\"/><w:szCs w:val=\"56\"/>"},
        {"Heading1", "paragraph", "Heading 1", "Normal", "Normal", nullptr, nullptr, true, false, false, nullptr,
         "<w:color w:val=\"2E74B5\"/><w:sz w:val=\"32\"/><w:szCs w:val=\"32\"/>"},
        {"Heading2", "paragraph", "Heading 2", "Normal", "Normal", nullptr, nullptr, true, false, false, nullptr,
         "<w:color w:val=\"2E74B5\"/><w:sz w:val=\"26\"/><w:szCs w:val=\"26\"/>"},
        {"Heading3", "paragraph", "Heading 3", "Normal", "Normal", nullptr, nullptr, true, false, false, nullptr,
         "<w:color w:val=\"1F4D78\"/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>"},
        {"Heading4", "paragraph", "Heading 4", "Normal", "Normal", nullptr, nullptr, true, false, false, nullptr,
         "<w:i/><w:iCs/><w:color w:val=\"2E74B5\"/>"},
        {"Heading5", "paragraph", "Heading 5", "Normal", "Normal", nullptr, nullptr, true, false, false, nullptr,
         "<w:color w:val=\"2E74B5\"/>"},
        {"Heading6", "paragraph", "Heading 6", "Normal", "Normal", nullptr, nullptr, true, false, false, nullptr,
         "<w:color w:val=\"1F4D78\"/>"},
        {"Strong", "paragraph", "Strong", "Normal", "Normal", nullptr, nullptr, true, false, false, nullptr, "<w:b/><w:bCs/>"},
        {"ListParagraph", "paragraph", "List Paragraph", "Normal", nullptr, nullptr, nullptr, true, false, false, nullptr,
         nullptr},
        {"Hyperlink", "character", "Hyperlink", "DefaultParagraphFont", nullptr, nullptr, "99", false, false, true, nullptr,
         "<w:color w:val=\"0563C1\"/><w:u w:val=\"single\"/>"},
        {"FootnoteReference", "character", "footnote reference", "DefaultParagraphFont", nullptr, nullptr, "99", false, true,
         true, nullptr, "<w:vertAlign w:val=\"superscript\"/>"},
        {"FootnoteText", "paragraph", "footnote text", "Normal", nullptr, "FootnoteTextChar", "99", false, true, true,
         noteSpacing, "<w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/>"},
        {"FootnoteTextChar", "character", "Footnote Text Char", "DefaultParagraphFont", nullptr, "FootnoteText", "99", false,
         true, true, nullptr, "<w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/>"},
        {"EndnoteReference", "character", "endnote reference", "DefaultParagraphFont", nullptr, nullptr, "99", false, true,
         true, nullptr, "<w:vertAlign w:val=\"superscript\"/>"},
        {"EndnoteText", "paragraph", "endnote text", "Normal", nullptr, "EndnoteTextChar", "99", false, true, true,
         noteSpacing, "<w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/>"},
        {"EndnoteTextChar", "character", "Endnote Text Char", "DefaultParagraphFont", nullptr, "EndnoteText", "99", false,
         true, true, nullptr, "<w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/>"},
    };
    return rows;
}

QString writerStyles()
{
    QString out;
    auto value = [&out](const char* element, const char* v) {
        if (v) out += QStringLiteral("<w:") + QLatin1String(element) + QStringLiteral(" w:val=\"") + QLatin1String(v) + QStringLiteral("\"/>");
    };
    for (const StyleRow& row : writerStyleRows()) {
        out += QStringLiteral("<w:style w:type=\"") + QLatin1String(row.type) + QStringLiteral("\" w:styleId=\"") +
               QLatin1String(row.id) + QStringLiteral("\">");
        value("name", row.name);
        value("basedOn", row.basedOn);
        value("next", row.next);
        value("link", row.link);
        value("uiPriority", row.priority);
        if (row.qFormat) out += QStringLiteral("<w:qFormat/>");
        if (row.semiHidden) out += QStringLiteral("<w:semiHidden/>");
        if (row.unhide) out += QStringLiteral("<w:unhideWhenUsed/>");
        if (row.pPr) out += QStringLiteral("<w:pPr>") + QLatin1String(row.pPr) + QStringLiteral("</w:pPr>");
        if (row.rPr) out += QStringLiteral("<w:rPr>") + QLatin1String(row.rPr) + QStringLiteral("</w:rPr>");
        out += QStringLiteral("</w:style>");
    }
    return out;
}

// Takes the first element of that name out of the text; none when absent.
std::optional<QString> takeElement(QString& text, const QString& name)
{
    // The self-closed form is tried first, so an element without content doesn't swallow text up
    // to a later closing tag. The match ends at the first closing tag, so this suits only elements
    // that don't nest in themselves, such as docDefaults and latentStyles.
    const QRegularExpression element(QStringLiteral("<w:") + name + QStringLiteral(R"(\b(?:[^>]*?/>|[^>]*>.*?</w:)") + name +
                                         QStringLiteral(">)"),
                                     QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = element.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const QString found = match.captured(0);
    text.remove(match.capturedStart(0), match.capturedLength(0));
    return found;
}

// Returns the whole styles part. Without a kept stylesheet, or when its opening and closing tags
// can't be found in order, it writes Calibri at 11 pt (22 half points) and the writer's own
// styles. Otherwise the writer's styles are merged into the kept text.
QString stylesPart(const std::optional<QString>& kept)
{
    const QString emptyDefaults = QStringLiteral("<w:docDefaults><w:rPrDefault/><w:pPrDefault/></w:docDefaults>");
    const qsizetype open = kept ? kept->indexOf(QLatin1String("<w:styles")) : -1;
    const qsizetype openEnd = open >= 0 ? kept->indexOf(QLatin1Char('>'), open) : -1;
    const qsizetype close = kept ? kept->lastIndexOf(QLatin1String("</w:styles>")) : -1;
    // A self-closed root has no closing tag, so close is -1 and the sheet is treated like a
    // missing one.
    if (open < 0 || openEnd < 0 || close < 0 || close <= openEnd) {
        return declaration + QStringLiteral("<w:styles mc:Ignorable=\"w14 w15\"") + declare(QStringLiteral("mc r w w14 w15")) +
               QStringLiteral("><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Calibri\" w:cs=\"Calibri\" "
                              "w:eastAsia=\"Calibri\" w:hAnsi=\"Calibri\"/><w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/>"
                              "</w:rPr></w:rPrDefault><w:pPrDefault/></w:docDefaults>") +
               writerStyles() + QStringLiteral("</w:styles>");
    }
    // The merged part keeps the replaced package's defaults and latent
    // styles (they carry its fonts), one of each and in schema order, and
    // drops its definitions of the style ids the writer defines itself.
    QString inner = kept->mid(openEnd + 1, close - openEnd - 1);
    // Taking both elements out of inner first lets them be put back at the front, where the schema
    // wants them, without a second copy staying behind in rest.
    const std::optional<QString> defaults = takeElement(inner, QStringLiteral("docDefaults"));
    const std::optional<QString> latent = takeElement(inner, QStringLiteral("latentStyles"));
    QSet<QString> ours;
    for (const StyleRow& row : writerStyleRows()) ours.insert(QLatin1String(row.id));
    static const QRegularExpression style(QStringLiteral(R"(<w:style\b([^>]*?)(?:/>|>.*?</w:style>))"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression styleId(QStringLiteral(R"re(w:styleId="([^"]*)")re"));
    // rest collects what isn't dropped: the text between two matches, from at up to the match,
    // then the match itself if its id is missing or not one of ours. A kept sheet with Heading1
    // and Normal loses the first and keeps the second; otherwise the part would define Heading1
    // twice.
    QString rest;
    qsizetype at = 0;
    for (const QRegularExpressionMatch& m : style.globalMatch(inner)) {
        rest += inner.mid(at, m.capturedStart(0) - at);
        at = m.capturedEnd(0);
        const QRegularExpressionMatch id = styleId.match(m.captured(1));
        if (!id.hasMatch() || !ours.contains(id.captured(1))) rest += m.captured(0);
    }
    rest += inner.mid(at);
    // The kept opening tag is reused whole, so prefixes used in the kept styles stay declared.
    return declaration + kept->mid(open, openEnd - open + 1) + defaults.value_or(emptyDefaults) + latent.value_or(QString()) +
           writerStyles() + rest + QStringLiteral("</w:styles>");
}

// Gives the W3CDTF form that the dcterms fields announce. The quoted T and Z are literal letters
// for Qt, and the Z is only true because the time is taken in UTC.
QString timeStamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

// Swaps the first element with this tag, self-closed or with plain text inside, for replacement,
// which goes in by position and isn't read as a pattern. If there is none, the element is added
// just before the closing coreProperties tag. The caller has to make sure that tag exists, as
// corePart does, because the position would otherwise be -1.
QString replaceElement(const QString& tag, const QString& replacement, QString text)
{
    const QString quoted = QRegularExpression::escape(tag);
    const QRegularExpression element(QStringLiteral("<") + quoted + QStringLiteral(R"(\b[^>]*?(/>|>[^<]*</)") + quoted +
                                     QStringLiteral(">)"));
    const QRegularExpressionMatch match = element.match(text);
    if (match.hasMatch()) return text.replace(match.capturedStart(0), match.capturedLength(0), replacement);
    const qsizetype end = text.lastIndexOf(QLatin1String("</cp:coreProperties>"));
    return text.insert(end, replacement);
}

// With kept properties, only the last editor and the modification time are rewritten; title,
// creator and creation time stay, and the title argument goes unused. Without them a new part is
// written with the given title.
QString corePart(const QString& title, const std::optional<QString>& kept)
{
    const QString now = timeStamp();
    if (kept && kept->contains(QLatin1String("<cp:coreProperties")) && kept->contains(QLatin1String("</cp:coreProperties>"))) {
        QString text = replaceElement(QStringLiteral("cp:lastModifiedBy"),
                                      QStringLiteral("<cp:lastModifiedBy>Corbelia</cp:lastModifiedBy>"), *kept);
        // The new element uses the prefixes dcterms and xsi. If the kept text doesn't declare
        // both, adding it could leave the part malformed, so the old time stays.
        if (text.contains(QLatin1String("xmlns:dcterms=")) && text.contains(QLatin1String("xmlns:xsi=")))
            text = replaceElement(QStringLiteral("dcterms:modified"),
                                  QStringLiteral("<dcterms:modified xsi:type=\"dcterms:W3CDTF\">") + now +
                                      QStringLiteral("</dcterms:modified>"),
                                  text);
        return text;
    }
    return declaration +
           QStringLiteral("<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                          "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                          "<dc:title>") +
           escape(title) +
           QStringLiteral("</dc:title><dc:creator>Corbelia</dc:creator><cp:lastModifiedBy>Corbelia</cp:lastModifiedBy>"
                          "<cp:revision>1</cp:revision><dcterms:created xsi:type=\"dcterms:W3CDTF\">") +
           now + QStringLiteral("</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">") + now +
           QStringLiteral("</dcterms:modified></cp:coreProperties>");
}

// One level of a list definition. Level 0 has its text at 720 twips and the marker 360 to the left
// of it. paragraphProperties uses the same (level + 1) * 720 for follow-on paragraphs, so the two
// must change together. text goes in unescaped.
QString levelXML(qint64 level, const QString& format, const QString& text, qint64 start)
{
    return QStringLiteral("<w:lvl w:ilvl=\"") + QString::number(level) + QStringLiteral("\" w15:tentative=\"1\"><w:start w:val=\"") +
           QString::number(start) + QStringLiteral("\"/><w:numFmt w:val=\"") + format + QStringLiteral("\"/><w:lvlText w:val=\"") +
           text + QStringLiteral("\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"") + QString::number((level + 1) * 720) +
           QStringLiteral("\" w:hanging=\"360\"/></w:pPr></w:lvl>");
}

QString abstractNumXML(qint64 id, const QStringList& levels)
{
    return QStringLiteral("<w:abstractNum w:abstractNumId=\"") + QString::number(id) +
           QStringLiteral("\" w15:restartNumberingAfterBreak=\"0\"><w:multiLevelType w:val=\"hybridMultilevel\"/>") +
           levels.join(QString()) + QStringLiteral("</w:abstractNum>");
}

// Paragraphs name a w:num, which points to the shared definition. The start override at level 0
// makes lists that share one count afresh; without it Word would carry on from the previous list's
// last number.
QString num(qint64 id, qint64 abstractId, qint64 start)
{
    return QStringLiteral("<w:num w:numId=\"") + QString::number(id) + QStringLiteral("\"><w:abstractNumId w:val=\"") +
           QString::number(abstractId) + QStringLiteral("\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"") +
           QString::number(start) + QStringLiteral("\"/></w:lvlOverride></w:num>");
}

QString emptyRelationships()
{
    return plainDeclaration + QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>");
}

// The targets have to equal the paths used in write(). The officeDocument entry is how a reader
// finds the body.
QString packageRelationships()
{
    return plainDeclaration +
           QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
                          "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
                          "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" Target=\"docProps/app.xml\"/>"
                          "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties\" Target=\"docProps/custom.xml\"/>"
                          "</Relationships>");
}

// Each part of the package needs a type, by extension or by name. The defaults cover the rels
// files and the image extensions that picture() can produce; the overrides name the XML parts that
// write() adds. An XML part added there without a line here would count as plain application/xml.
QString contentTypes()
{
    QString out = plainDeclaration + QStringLiteral("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">");
    const QList<std::pair<const char*, const char*>> defaults = {
        {"png", "image/png"}, {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"}, {"bmp", "image/bmp"}, {"gif", "image/gif"},
        {"svg", "image/svg+xml"}, {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
        {"xml", "application/xml"}, {"odttf", "application/vnd.openxmlformats-officedocument.obfuscatedFont"}};
    for (const auto& [extension, type] : defaults)
        out += QStringLiteral("<Default ContentType=\"") + QLatin1String(type) + QStringLiteral("\" Extension=\"") +
               QLatin1String(extension) + QStringLiteral("\"/>");
    const QString word = QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.");
    const QList<std::pair<QString, QString>> overrides = {
        {"/word/document.xml", word + "document.main+xml"},
        {"/word/styles.xml", word + "styles+xml"},
        {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
        {"/docProps/custom.xml", "application/vnd.openxmlformats-officedocument.custom-properties+xml"},
        {"/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml"},
        {"/word/numbering.xml", word + "numbering+xml"},
        {"/word/footnotes.xml", word + "footnotes+xml"},
        {"/word/endnotes.xml", word + "endnotes+xml"},
        {"/word/settings.xml", word + "settings+xml"},
        {"/word/comments.xml", word + "comments+xml"},
        {"/word/fontTable.xml", word + "fontTable+xml"}};
    for (const auto& [part, type] : overrides)
        out += QStringLiteral("<Override ContentType=\"") + type + QStringLiteral("\" PartName=\"") + part + QStringLiteral("\"/>");
    return out + QStringLiteral("</Types>");
}

// custom.xml and app.xml differ only in their namespace, so both are written as an empty
// Properties element from here.
QString properties(const char* uri)
{
    return declaration + QStringLiteral("<Properties xmlns=\"") + QLatin1String(uri) +
           QStringLiteral("\" xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"/>");
}

// Element names are formed from kind: footnote leads to w:footnotes, w:footnote and w:footnoteRef.
// The part holds only the two special notes, with ids -1 and 0, that stand for the separator
// lines. first is the XML declaration, which differs between the two callers.
QString notesPart(const QString& kind, const QString& first)
{
    const QString style = kind == u"footnote" ? QStringLiteral("FootnoteReference") : QStringLiteral("EndnoteReference");
    auto note = [&](const char* type, const char* id, const char* mark) {
        return QStringLiteral("<w:") + kind + QStringLiteral(" w:type=\"") + QLatin1String(type) + QStringLiteral("\" w:id=\"") +
               QLatin1String(id) +
               QStringLiteral("\"><w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr><w:r><w:rPr>"
                              "<w:rStyle w:val=\"") +
               style + QStringLiteral("\"/></w:rPr><w:") + kind + QStringLiteral("Ref/></w:r><w:r><w:") + QLatin1String(mark) +
               QStringLiteral("/></w:r></w:p></w:") + kind + u'>';
    };
    return first + QStringLiteral("<w:") + kind + QStringLiteral("s") + declare(commonSet) +
           QStringLiteral(" mc:Ignorable=\"w14 w15 wp14\">") + note("separator", "-1", "separator") +
           note("continuationSeparator", "0", "continuationSeparator") + QStringLiteral("</w:") + kind + QStringLiteral("s>");
}

} // namespace

// Lists what document.xml refers to. links and media are filled while blocks() runs, so an earlier
// call would miss them. Their ids already stand in the body markup and are repeated here, not made
// anew.
QString BodyWriter::relationshipsPart() const
{
    const QString prefix = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
    auto rel = [&prefix](const QString& id, const QString& type, const QString& target, const QString& mode = {}) {
        return QStringLiteral("<Relationship Id=\"") + id + QStringLiteral("\" Type=\"") + prefix + type +
               QStringLiteral("\" Target=\"") + target + u'"' +
               (mode.isEmpty() ? QString() : QStringLiteral(" TargetMode=\"") + mode + u'"') + QStringLiteral("/>");
    };
    QString out = plainDeclaration + QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    out += rel("rId1", "styles", "styles.xml") + rel("rId2", "numbering", "numbering.xml") +
           rel("rId3", "footnotes", "footnotes.xml") + rel("rId4", "endnotes", "endnotes.xml") +
           rel("rId5", "settings", "settings.xml") + rel("rId6", "comments", "comments.xml");
    // The target was stored as it stood in the document and is escaped here, on its way into an
    // attribute. External says that it lies outside the package.
    for (const Link& link : links) out += rel(link.id, "hyperlink", escape(link.target), "External");
    for (const Media& m : media) out += rel(m.id, "image", QStringLiteral("media/") + m.name);
    // Image ids run from rId7 without gaps, so this one lies behind them: one link and two images
    // give 7 + 1 + 2 = rId10, next to rId7 and rId8.
    out += rel(QStringLiteral("rId") + QString::number(7 + links.size() + media.size()), "fontTable", "fontTable.xml");
    return out + QStringLiteral("</Relationships>");
}

// Writes the abstract definitions before the first w:num, as the schema demands. Definition 1
// belongs to the fixed w:num 1, definition 2 serves the bullet lists, and 3 + k the ordered lists
// that begin at starts[k].
QString BodyWriter::numberingPart() const
{
    QString out = declaration + QStringLiteral("<w:numbering mc:Ignorable=\"w14 w15 wp14\"") + declare(commonSet) + u'>';
    const QStringList filled = {"\u25CF", "\u25CB", "\u25A0", "\u25CF", "\u25CB", "\u25A0", "\u25CF", "\u25CF", "\u25CF"};
    QStringList levels;
    for (int i = 0; i < 9; ++i) levels.append(levelXML(i, QStringLiteral("bullet"), filled.at(i), 1));
    out += abstractNumXML(1, levels);
    const QStringList small = {"\u2022", "\u25E6", "\u25AA"};
    levels.clear();
    for (int i = 0; i < 9; ++i) levels.append(levelXML(i, QStringLiteral("bullet"), small.at(i % 3), 1));
    out += abstractNumXML(2, levels);
    const QStringList formats = {"decimal", "lowerLetter", "lowerRoman"};
    for (size_t k = 0; k < starts.size(); ++k) {
        levels.clear();
        // Formats repeat every three levels: decimal, letter, roman, then decimal again. The text
        // of level i is a percent sign and i + 1, so level 0 shows its own count through %1. Only
        // level 0 takes the list's start; nested levels begin at 1.
        for (int i = 0; i < 9; ++i)
            levels.append(levelXML(i, formats.at(i % 3), u'%' + QString::number(i + 1) + u'.', i == 0 ? starts[k] : 1));
        out += abstractNumXML(3 + static_cast<qint64>(k), levels);
    }
    out += num(1, 1, 1);
    // Turns each registered reference back into its definition. ordered-5 loses its first 8
    // characters and leaves 5; if starts holds 1 and 5, k is 1 and the definition 3 + 1 = 4. A
    // reference that leads to none is skipped.
    for (const QString& key : numOrder) {
        const Num entry = numIds.value(key);
        qint64 abstractId = -1;
        qint64 start = 1;
        if (entry.reference == u"bullets") {
            abstractId = 2;
        } else if (entry.reference.startsWith(QLatin1String("ordered-"))) {
            bool ok = false;
            const qint64 s = entry.reference.mid(8).toLongLong(&ok);
            if (ok) {
                start = s;
                for (size_t k = 0; k < starts.size(); ++k)
                    if (starts[k] == s) abstractId = 3 + static_cast<qint64>(k);
            }
        }
        if (abstractId < 0) continue;
        out += num(entry.id, abstractId, start);
    }
    return out + QStringLiteral("</w:numbering>");
}

// original may be absent or unreadable; the result is then a document with the default page and
// styles. title is used only if no core properties were kept.
QByteArray write(const QJsonObject& document, const std::optional<QByteArray>& original, const QString& title)
{
    const Kept kept = keptParts(original);
    BodyWriter body(kept.section.textWidth);
    const QJsonValue content = document.value(QStringLiteral("content"));
    QStringList fragments = body.blocks(content.isArray() ? content.toArray() : QJsonArray(), BodyWriter::Scope());
    // Content that yields no blocks still gets one empty paragraph ahead of the section
    // properties.
    if (fragments.isEmpty()) fragments.append(QStringLiteral("<w:p/>"));
    const QString documentXML = declaration + QStringLiteral("<w:document mc:Ignorable=\"w14 w15 wp14\"") +
                                declare(QStringLiteral("wpc mc o r m v wp14 wp w10 w w14 w15 wpg wpi wne wps cx cx1 cx2 cx3 "
                                                       "cx4 cx5 cx6 cx7 cx8 aink am3d w16cex w16cid w16 w16sdtdh w16se")) +
                                QStringLiteral("><w:body>") + fragments.join(QString()) + sectionProperties(kept.section) +
                                QStringLiteral("</w:body></w:document>");

    ZipWriter zip(QDateTime::currentDateTime());
    // Encodes as UTF-8, which the XML declarations of the parts promise. Image data is bytes
    // already and goes to the archive directly, in the loop at the end.
    auto add = [&zip](const char* path, const QString& text) { zip.add(QLatin1String(path), text.toUtf8()); };
    add("word/_rels/document.xml.rels", body.relationshipsPart());
    add("word/document.xml", documentXML);
    add("word/styles.xml", stylesPart(kept.styles));
    add("docProps/core.xml", corePart(title, kept.core));
    add("word/numbering.xml", body.numberingPart());
    add("_rels/.rels", packageRelationships());
    add("[Content_Types].xml", contentTypes());
    add("docProps/custom.xml", properties("http://schemas.openxmlformats.org/officeDocument/2006/custom-properties"));
    add("docProps/app.xml", properties("http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"));
    add("word/footnotes.xml", notesPart(QStringLiteral("footnote"), declaration));
    add("word/_rels/footnotes.xml.rels", emptyRelationships());
    add("word/endnotes.xml", notesPart(QStringLiteral("endnote"), plainDeclaration));
    add("word/_rels/endnotes.xml.rels", emptyRelationships());
    // Compatibility mode 15 keeps Word from opening the file in the layout mode meant for
    // documents of older versions.
    add("word/settings.xml", declaration + QStringLiteral("<w:settings") + declare(commonSet) +
                                 QStringLiteral(" mc:Ignorable=\"w14 w15 wp14\"><w:displayBackgroundShape/><w:evenAndOddHeaders "
                                                "w:val=\"false\"/><w:compat><w:compatSetting w:val=\"15\" "
                                                "w:name=\"compatibilityMode\" w:uri=\"http://schemas.microsoft.com/office/word\"/>"
                                                "</w:compat></w:settings>"));
    add("word/comments.xml", declaration + QStringLiteral("<w:comments") +
                                 declare(QStringLiteral("cx cx1 cx2 cx3 cx4 cx5 cx6 cx7 cx8 mc aink am3d o r m v wp14 wp w10 w "
                                                        "w14 w15 w16cex w16cid w16 w16sdtdh w16se wpg wpi wne wps")) +
                                 QStringLiteral("/>"));
    add("word/_rels/comments.xml.rels", emptyRelationships());
    add("word/fontTable.xml", declaration + QStringLiteral("<w:fonts") +
                                  declare(QStringLiteral("mc r w w14 w15 w16cex w16cid w16 w16sdtdh w16se")) +
                                  QStringLiteral(" mc:Ignorable=\"w14 w15 w16se w16cid w16 w16cex w16sdtdh\"/>"));
    add("word/_rels/fontTable.xml.rels", emptyRelationships());
    // The names have to equal the image targets in relationshipsPart. picture() stores each name
    // once in media, so no path is added twice.
    for (const BodyWriter::Media& m : body.media) zip.add(QStringLiteral("word/media/") + m.name, m.data);
    return zip.finish();
}

} // namespace corbelia::DocxWriter
