/*
 * Turns RTF bytes into paragraphs of formatted runs in one forward pass. Parser::run looks at the
 * current byte: braces save and restore the State, a backslash goes through control() to word(),
 * and other bytes gather in m_bytes until flushBytes decodes them and emit() routes the text by
 * destination. finishParagraph closes the current paragraph and adds it to the result. Font and
 * list tables are filled on the way and looked up by later text. Pending bytes must be flushed
 * before the state changes, because the state decides their code page, format and destination.
 */
#include "office/document/RTFReader.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace corbelia {

namespace {

enum class Destination {
    text,             // shown text
    skip,             // a group whose content is not shown
    fontTable,        // \fonttbl: code pages of fonts
    listTable,        // \listtable: the list levels' number formats
    overrideTable,    // \listoverridetable: \ls numbers to lists
    levelMarker,      // \levelmarker inside a list level
    fieldInstruction, // \fldinst: a field's instruction, as text
};

// What a group inherits and gives back: openGroup pushes a copy, words change the current one, and
// closeGroup restores the copy. Anything that must outlive a group, such as the document's code
// page or the tables, belongs in Parser instead.
struct State {
    Destination destination = Destination::text;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool underline = false;
    // -1 means no font chosen yet, which lets \deff set one; text then uses the document's code
    // page.
    int font = -1;
    int unicodeSkip = 1;
    std::optional<QString> link;
    int list = 0;  // \ls, 0 outside lists
    int level = 0; // \ilvl
};

struct ListLevel {
    int numberFormat = 0; // \levelnfc
    // Once \levelmarker has been read this holds a value, even an empty one, and then wins over
    // numberFormat.
    std::optional<QString> marker;
};

struct List {
    int id = 0;
    std::vector<ListLevel> levels;
};

// Links the number a paragraph gives with \ls to the id of a list in the list table.
struct Override {
    int listID = 0;
    int number = 0;
};

// Kept on a stack of its own because the instruction is read in one subgroup and used in the next
// one, while a State is dropped when its group closes.
struct Field {
    QString instruction;
    size_t depth = 0; // the group depth the field's group opened at
};

// The words that open a group whose content is never shown.
bool isSkippedDestination(const QByteArray& word)
{
    // These are skipped with or without a \* before them. The match is on the whole word, so
    // variants such as "headerl" need their own entries.
    static const char* const names[] = {
        "fonttbl",  "colortbl",  "stylesheet", "info",      "pict",        "object",   "header",   "headerl",
        "headerr",  "headerf",   "footer",     "footerl",   "footerr",     "footerf",  "footnote", "annotation",
        "themedata", "colorschememapping", "datastore", "latentstyles", "xmlnstbl", "revtbl", "rsidtbl",
        "generator", "filetbl",  "listpicture", "nonshppict", "shp",       "shpinst",  "pn",       "leveltext",
        "levelnumbers", "listname", "bkmkstart", "bkmkend", "xe",        "tc",       "txe",      "atnid",
        "atnauthor", "mmathPr", "upr",  "userprops",  "docvar",    "template",    "pgdsctbl", "passwordhash",
    };
    for (const char* name : names)
        if (word == name) return true;
    return false;
}

// The Unicode characters of the words that stand for one.
std::optional<char16_t> characterWord(const QByteArray& word)
{
    // \line becomes U+2028, a line separator inside the paragraph, whereas \par ends the
    // paragraph.
    static const std::pair<const char*, char16_t> words[] = {
        {"emdash", 0x2014},  {"endash", 0x2013},    {"bullet", 0x2022},    {"lquote", 0x2018},
        {"rquote", 0x2019},  {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003},
        {"enspace", 0x2002}, {"qmspace", 0x2005},   {"zwj", 0x200D},       {"zwnj", 0x200C},
        {"ltrmark", 0x200E}, {"rtlmark", 0x200F},   {"tab", u'\t'},        {"line", 0x2028},
    };
    for (const auto& [name, c] : words)
        if (word == name) return c;
    return std::nullopt;
}

// Format 0 and the numbers not listed give "{decimal}". 255 gives an empty name, which still takes
// a place in the paragraph's list, so the nesting depth is kept.
QString numberFormatName(int format)
{
    switch (format) {
    case 1: return QStringLiteral("{upper-roman}");
    case 2: return QStringLiteral("{lower-roman}");
    case 3: return QStringLiteral("{upper-alpha}");
    case 4: return QStringLiteral("{lower-alpha}");
    case 23: return QStringLiteral("{disc}");
    case 255: return QString();
    default: return QStringLiteral("{decimal}");
    }
}

// The code page of a font character set; 0 for the document's own.
int codePageOfCharset(int charset)
{
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
    }
}

// The name QStringDecoder is asked for. Pages 874 and 1250 to 1258 build it from the number, so
// 1251 gives "windows-1251"; an unknown page reads as windows-1252.
QByteArray encodingName(int codePage)
{
    switch (codePage) {
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 10000: return "macintosh";
    case 65001: return "UTF-8";
    default: break;
    }
    if (codePage == 874 || (codePage >= 1250 && codePage <= 1258)) return "windows-" + QByteArray::number(codePage);
    return "windows-1252";
}

// The target of a HYPERLINK field instruction: its address, or "#" and the
// bookmark of a "\l" switch.
std::optional<QString> hyperlinkTarget(const QString& instruction)
{
    const QString text = instruction.trimmed();
    if (!text.startsWith(QStringLiteral("HYPERLINK"), Qt::CaseInsensitive)) return std::nullopt;
    // Starts just after the nine letters of HYPERLINK. For HYPERLINK "page.htm" \l "top" the loop
    // finds the address page.htm, then the switch, then the bookmark top, and the result is
    // page.htm#top. Without the address it is #top.
    qsizetype i = 9;
    std::optional<QString> address;
    std::optional<QString> bookmark;
    bool nextIsBookmark = false;
    bool nextIsSkipped = false;
    while (i < text.size()) {
        while (i < text.size() && text[i].isSpace()) ++i;
        if (i >= text.size()) break;
        QString token;
        if (text[i] == u'"') {
            const qsizetype end = text.indexOf(u'"', i + 1);
            // Without a closing quote the token runs to the end of the instruction.
            token = text.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? text.size() : end + 1;
        } else {
            const qsizetype start = i;
            while (i < text.size() && !text[i].isSpace()) ++i;
            token = text.mid(start, i - start);
            // Only an unquoted token can be a switch, so a quoted address may itself begin with a
            // backslash.
            if (token.startsWith(u'\\')) {
                nextIsBookmark = token == u"\\l";
                // The \o and \t switches take an argument of their own, which would otherwise be
                // mistaken for the address when it comes first.
                nextIsSkipped = token == u"\\o" || token == u"\\t";
                continue;
            }
        }
        // The first free token is the address and later ones are ignored, while a later bookmark
        // replaces an earlier one.
        if (nextIsBookmark) bookmark = token;
        else if (!nextIsSkipped && !address) address = token;
        // A switch governs just the one token after it.
        nextIsBookmark = nextIsSkipped = false;
    }
    if (address && !address->isEmpty()) return bookmark ? *address + u'#' + *bookmark : *address;
    if (bookmark && !bookmark->isEmpty()) return u'#' + *bookmark;
    return std::nullopt;
}

// Lone surrogates (a broken \u pair) become U+FFFD, so the text stays valid.
QString withoutLoneSurrogates(const QString& text)
{
    QString out = text;
    // A high surrogate directly followed by a low one is stepped over as a pair; any other
    // surrogate is replaced in place, so the length does not change.
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c.isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate()) out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

// Holds the whole reading state for one input and is meant for a single run(), which moves the
// result out.
class Parser {
public:
    explicit Parser(const QByteArray& data) : m_data(data) {}

    std::vector<RTFReader::Paragraph> run()
    {
        const char* p = m_data.constData();
        const qsizetype n = m_data.size();
        qsizetype pos = 0;
        while (pos < n) {
            const char c = p[pos];
            if (c == '{') {
                ++pos;
                openGroup();
            } else if (c == '}') {
                ++pos;
                closeGroup();
            } else if (c == '\\') {
                pos = control(pos + 1);
            } else if (c == '\r' || c == '\n') {
                ++pos;
            } else {
                ++pos;
                if (skipsFallback()) continue;
                if (c == '\t') character(u'\t');
                else byte(static_cast<unsigned char>(c));
            }
        }
        // Input that stops before its last closing brace still gives up its text: the pending
        // bytes are decoded and the open paragraph is finished.
        flushBytes();
        if (!m_paragraph.runs.empty()) finishParagraph();
        return std::move(m_paragraphs);
    }

private:
    void openGroup()
    {
        flushBytes();
        m_fallback = 0;
        if (m_stack.size() >= RTFReader::maximumDepth) {
            // The group is not saved, so its closing brace must not pop anything. With 256 groups
            // saved, two more raise m_overflow to 2, and the next two closing braces bring it back
            // to 0 before a state is restored again.
            ++m_overflow;
            return;
        }
        m_stack.push_back(m_state);
    }

    void closeGroup()
    {
        // Must come before the state is restored: the bytes belong to the closing group, for
        // example to a field instruction that would otherwise turn into shown text.
        flushBytes();
        m_fallback = 0;
        m_ignorable = false;
        if (m_overflow > 0) {
            --m_overflow;
            return;
        }
        if (m_stack.empty()) return; // an unbalanced "}" closes nothing
        // The document's last paragraph ends with its group, under its own properties.
        if (m_stack.size() == 1 && !m_paragraph.runs.empty()) finishParagraph();
        m_state = m_stack.back();
        m_stack.pop_back();
        while (!m_fields.empty() && m_fields.back().depth > m_stack.size()) m_fields.pop_back();
    }

    // Uses up one fallback unit and tells the caller to drop it. A plain character, a \'xx escape,
    // a symbol or a control word counts as one unit.
    bool skipsFallback()
    {
        if (m_fallback <= 0) return false;
        --m_fallback;
        return true;
    }

    static bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        // Expects a character isHex has accepted. Setting bit 0x20 turns an upper-case letter into
        // lower case: 'F' becomes 'f', which gives 5 + 10 = 15.
        return (c | 0x20) - 'a' + 10;
    }

    // Reads the control word or symbol after a backslash; returns the next position.
    qsizetype control(qsizetype pos)
    {
        const char* p = m_data.constData();
        const qsizetype n = m_data.size();
        if (pos >= n) return pos;
        const char c = p[pos];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++pos;
            if (c == '\'') {
                if (pos + 1 < n && isHex(p[pos]) && isHex(p[pos + 1])) {
                    // For \'e9 this is 14 * 16 + 9 = 233. The byte joins m_bytes undecoded, so the
                    // two halves of a double-byte character, as in \'82\'a0 under Shift_JIS, are
                    // decoded together.
                    const int value = hexValue(p[pos]) * 16 + hexValue(p[pos + 1]);
                    pos += 2;
                    if (!skipsFallback()) byte(static_cast<unsigned char>(value));
                }
                // Without two hex digits only the backslash and the quote are dropped, and what
                // follows is read as ordinary input.
                return pos;
            }
            if (c == '*') {
                // Remembered until the next control word, which word() then skips with its group
                // if it does not know it as a destination.
                m_ignorable = true;
                return pos;
            }
            if (skipsFallback()) return pos;
            switch (c) {
            case '\\':
            case '{':
            case '}': byte(static_cast<unsigned char>(c)); break;
            case '~': character(0x00A0); break;
            case '_': character(0x2011); break;
            case '\n':
            // A backslash before a line break means \par. For "\r\n" the '\r' ends the paragraph
            // and run() passes over the '\n', so there is just one break.
            case '\r': word("par", false, 0); break;
            default: break; // "\-" optional hyphens and other symbols show nothing
            }
            return pos;
        }
        const qsizetype start = pos;
        while (pos < n && std::isalpha(static_cast<unsigned char>(p[pos]))) ++pos;
        // The copy is capped at 32 letters, longer than any word compared here; pos has already
        // passed the full word.
        const QByteArray name(p + start, std::min<qsizetype>(pos - start, 32));
        bool hasParameter = false;
        bool negative = false;
        qint64 value = 0;
        // A minus belongs to the parameter only when a digit follows; otherwise it stays in the
        // input as text.
        if (pos < n && p[pos] == '-' && pos + 1 < n && std::isdigit(static_cast<unsigned char>(p[pos + 1]))) {
            negative = true;
            ++pos;
        }
        while (pos < n && std::isdigit(static_cast<unsigned char>(p[pos]))) {
            hasParameter = true;
            // Digits are still consumed after the value reaches the int limit but no longer added,
            // so the qint64 cannot overflow. The clamp below then makes the value fit an int,
            // negated or not.
            if (value < std::numeric_limits<int>::max()) value = value * 10 + (p[pos] - '0');
            ++pos;
        }
        // One space only ends the control word; a second one is text.
        if (pos < n && p[pos] == ' ') ++pos;
        value = std::min<qint64>(value, std::numeric_limits<int>::max());
        const int parameter = static_cast<int>(negative ? -value : value);
        if (name == "bin") {
            // Raw bytes follow; they are never text.
            const qsizetype length = hasParameter ? std::max(parameter, 0) : 0;
            // The jump comes before any look at the bytes, since they may contain braces and
            // backslashes. The length is held to the end of the input, and \bin without a number
            // skips nothing.
            return std::min(n, pos + length);
        }
        if (skipsFallback()) return pos;
        word(name, hasParameter, parameter);
        return pos;
    }

    void word(const QByteArray& name, bool hasParameter, int parameter)
    {
        // Text before the word was written under the old font and format, so it is decoded and
        // stored before either changes.
        flushBytes();
        const bool ignorable = m_ignorable;
        m_ignorable = false;
        const bool on = !hasParameter || parameter != 0;
        State& s = m_state;
        // No word can leave a skipped group: its subgroups inherit the destination, and closing
        // the group is what ends it.
        if (s.destination == Destination::skip) return;

        // Destinations, which change what the rest of the group is.
        if (name == "fonttbl") {
            s.destination = Destination::fontTable;
            return;
        }
        if (name == "listtable") {
            s.destination = Destination::listTable;
            return;
        }
        if (name == "listoverridetable") {
            s.destination = Destination::overrideTable;
            return;
        }
        if (name == "levelmarker" && s.destination == Destination::listTable) {
            s.destination = Destination::levelMarker;
            // An empty marker is set first so that emit() has something to append to and the
            // written marker takes precedence over \levelnfc.
            if (!m_lists.empty() && !m_lists.back().levels.empty()) m_lists.back().levels.back().marker = QString();
            return;
        }
        if (name == "fldinst") {
            // Tested before the check for \*, because the instruction usually comes as \*\fldinst
            // and would be skipped there. Outside a field there is nothing to collect it in.
            s.destination = m_fields.empty() ? Destination::skip : Destination::fieldInstruction;
            return;
        }
        if (name == "fldrslt") {
            s.destination = Destination::text;
            // Relies on the instruction group having closed before the result opens. The link goes
            // into the State, so it ends with the result's group.
            if (!m_fields.empty())
                if (std::optional<QString> target = hyperlinkTarget(m_fields.back().instruction)) s.link = target;
            return;
        }
        if (name == "field") {
            // The field's own group is already on the stack, so at a depth of 2 the field survives
            // the closing of its subgroups, which returns to 2, and is dropped when the stack
            // falls to 1.
            m_fields.push_back({QString(), m_stack.size()});
            return;
        }
        if (name == "listtext" || name == "pntext") {
            // The destination stays as it is, so the typed marker remains in the paragraph's text;
            // the flag keeps finishParagraph from adding another.
            m_sawListText = true;
            return;
        }
        // A \* word not handled above is skipped here, except in the list table, whose own case
        // does it.
        if (isSkippedDestination(name) || (ignorable && s.destination != Destination::listTable)) {
            s.destination = Destination::skip;
            return;
        }

        // The table cases return early, so a word such as \f defines an entry there and does not
        // change the format of shown text.
        switch (s.destination) {
        case Destination::fontTable:
            // \f names the font that the \fcharset or \cpg after it describes. Both write the same
            // entry, so the later one wins.
            if (name == "f") m_tableFont = parameter;
            else if (name == "fcharset") m_fontCodePages.insert(m_tableFont, codePageOfCharset(parameter));
            else if (name == "cpg") m_fontCodePages.insert(m_tableFont, parameter);
            return;
        case Destination::listTable:
            if (ignorable) {
                s.destination = Destination::skip;
            } else if (name == "list") {
                m_lists.emplace_back();
            } else if (name == "listlevel") {
                // At most nine levels are kept, in line with \ilvl, which is held to 0 to 8.
                if (!m_lists.empty() && m_lists.back().levels.size() < 9) m_lists.back().levels.emplace_back();
            } else if (name == "levelnfc" || name == "levelnfcn") {
                if (!m_lists.empty() && !m_lists.back().levels.empty()) m_lists.back().levels.back().numberFormat = parameter;
            } else if (name == "listid") {
                if (!m_lists.empty()) m_lists.back().id = parameter;
            }
            return;
        case Destination::overrideTable:
            if (name == "listoverride") m_overrides.emplace_back();
            else if (name == "listid" && !m_overrides.empty()) m_overrides.back().listID = parameter;
            else if (name == "ls" && !m_overrides.empty()) m_overrides.back().number = parameter;
            return;
        default: break;
        }

        if (name == "par" || name == "sect" || name == "cell" || name == "nestcell") {
            // Table cells and sections end a paragraph just as \par does, and one without runs is
            // kept as an empty paragraph.
            if (s.destination == Destination::text) finishParagraph();
        } else if (name == "pard") {
            s.list = 0;
            s.level = 0;
        } else if (name == "plain") {
            s.bold = s.italic = s.strike = s.underline = false;
        } else if (name == "b") {
            s.bold = on;
        } else if (name == "i") {
            s.italic = on;
        } else if (name == "strike" || name == "striked") {
            s.strike = on;
        } else if (name == "ulnone") {
            s.underline = false;
        } else if (name.startsWith("ul") && name != "ulc") {
            s.underline = on;
        } else if (name == "f") {
            s.font = parameter;
        } else if (name == "deff") {
            if (s.font < 0) s.font = parameter;
        } else if (name == "ansicpg") {
            m_codePage = parameter;
        } else if (name == "mac") {
            m_codePage = 10000;
        } else if (name == "pc") {
            m_codePage = 437;
        } else if (name == "pca") {
            m_codePage = 850;
        } else if (name == "uc") {
            s.unicodeSkip = std::clamp(parameter, 0, 255);
        } else if (name == "u" && hasParameter) {
            const char16_t unit = static_cast<char16_t>(parameter < 0 ? parameter + 65536 : parameter);
            if (unit != 0) character(unit);
            // Set after the character is stored, and also for unit 0, whose fallback is dropped
            // although it shows nothing.
            m_fallback = s.unicodeSkip;
        } else if (name == "ls") {
            s.list = parameter;
        } else if (name == "ilvl") {
            s.level = std::clamp(parameter, 0, 8);
        } else if (std::optional<char16_t> c = characterWord(name)) {
            character(*c);
        }
    }

    int currentCodePage() const
    {
        // An entry of 0, as for character set 0, counts the same as no entry: the document's page
        // applies.
        const int own = m_fontCodePages.value(m_state.font, 0);
        return own > 0 ? own : m_codePage;
    }

    void byte(unsigned char b)
    {
        // Font names and other loose text in the tables end here.
        if (m_state.destination != Destination::text && m_state.destination != Destination::fieldInstruction &&
            m_state.destination != Destination::levelMarker)
            return;
        m_bytes.append(static_cast<char>(b));
    }

    void flushBytes()
    {
        if (m_bytes.isEmpty()) return;
        const int codePage = currentCodePage();
        // The decoder is kept between calls and rebuilt only when the code page changes.
        if (!m_decoder || m_decoderPage != codePage) {
            m_decoder = std::make_unique<QStringDecoder>(encodingName(codePage).constData());
            // Qt gives an invalid decoder for a name it does not support; Latin-1 then keeps the
            // text from being lost.
            if (!m_decoder->isValid()) m_decoder = std::make_unique<QStringDecoder>(QStringConverter::Latin1);
            m_decoderPage = codePage;
        }
        const QString text = m_decoder->decode(m_bytes);
        m_bytes.clear();
        emit(text);
    }

    void character(char16_t c)
    {
        // Bytes read earlier must land before this character, or the text would change order.
        flushBytes();
        emit(QString(QChar(c)));
    }

    void emit(const QString& text)
    {
        switch (m_state.destination) {
        case Destination::text: break;
        case Destination::fieldInstruction:
            if (!m_fields.empty()) m_fields.back().instruction += text;
            return;
        case Destination::levelMarker:
            if (!m_lists.empty() && !m_lists.back().levels.empty()) {
                ListLevel& level = m_lists.back().levels.back();
                level.marker = level.marker.value_or(QString()) + text;
            }
            return;
        default: return;
        }
        std::vector<RTFReader::Run>& runs = m_paragraph.runs;
        const State& f = m_state;
        if (!runs.empty()) {
            RTFReader::Run& last = runs.back();
            // Text joins the last run when format and link agree. Font and list level are not
            // compared, so a change of font alone does not split a run.
            if (last.bold == f.bold && last.italic == f.italic && last.strike == f.strike && last.underline == f.underline &&
                last.link == f.link) {
                last.text += text;
                return;
            }
        }
        runs.push_back(RTFReader::Run{text, f.bold, f.italic, f.strike, f.underline, f.link});
    }

    // Follows \ls to its override, the override to its list, and gives one marker for each level
    // from 0 to the paragraph's. At level 1 of a list with formats 0 and 4 that is "{decimal}",
    // "{lower-alpha}". A missing override or list gives an empty result, as for a paragraph
    // outside lists.
    QStringList lists(int number, int level) const
    {
        if (number <= 0) return {};
        const auto o = std::find_if(m_overrides.begin(), m_overrides.end(), [&](const Override& x) { return x.number == number; });
        if (o == m_overrides.end()) return {};
        const auto l = std::find_if(m_lists.begin(), m_lists.end(), [&](const List& x) { return x.id == o->listID; });
        if (l == m_lists.end()) return {};
        QStringList out;
        for (int k = 0; k <= level; ++k) {
            if (l->levels.empty()) {
                out << numberFormatName(0);
                continue;
            }
            // A level deeper than the list defines repeats the last one: with two levels, k = 3
            // reads index 1.
            const ListLevel& lv = l->levels[std::min<size_t>(k, l->levels.size() - 1)];
            out << lv.marker.value_or(numberFormatName(lv.numberFormat));
        }
        return out;
    }

    void finishParagraph()
    {
        // Has to come first, as the pending bytes are still part of this paragraph.
        flushBytes();
        // The paragraph properties in force at its end are its own.
        m_paragraph.lists = lists(m_state.list, m_state.level);
        if (!m_paragraph.lists.isEmpty() && !m_sawListText) {
            // Without a typed marker the reader shows one, as a text system does.
            m_paragraph.runs.insert(m_paragraph.runs.begin(), RTFReader::Run{QStringLiteral("\t\u2022\t"), false, false, false, false, std::nullopt});
        }
        // Done here and not in emit(), because the two halves of a pair arrive separately and have
        // been joined in their run by now.
        for (RTFReader::Run& run : m_paragraph.runs) run.text = withoutLoneSurrogates(run.text);
        m_paragraphs.push_back(std::move(m_paragraph));
        m_paragraph = RTFReader::Paragraph();
        m_sawListText = false;
    }

    // A reference, not a copy: the bytes must outlive the parser.
    const QByteArray& m_data;
    State m_state;
    std::vector<State> m_stack;
    int m_overflow = 0;
    bool m_ignorable = false;
    int m_fallback = 0;
    QByteArray m_bytes;
    std::unique_ptr<QStringDecoder> m_decoder;
    int m_decoderPage = 0;
    int m_codePage = 1252;
    int m_tableFont = 0;
    QHash<int, int> m_fontCodePages;
    std::vector<List> m_lists;
    std::vector<Override> m_overrides;
    std::vector<Field> m_fields;
    bool m_sawListText = false;
    RTFReader::Paragraph m_paragraph;
    std::vector<RTFReader::Paragraph> m_paragraphs;
};

} // namespace

QString RTFReader::Paragraph::text() const
{
    QString out;
    for (const Run& run : runs) out += run.text;
    return out;
}

std::optional<std::vector<RTFReader::Paragraph>> RTFReader::read(const QByteArray& rtf)
{
    qsizetype start = 0;
    while (start < rtf.size() && std::isspace(static_cast<unsigned char>(rtf[start]))) ++start;
    // White space may come before the opening brace, and any version number may follow the word.
    if (!rtf.mid(start, 5).startsWith("{\\rtf")) return std::nullopt;
    return Parser(rtf).run();
}

} // namespace corbelia
