// The text of an RTF file for its preview: one forward pass that keeps what a
// reader sees and drops every destination that is not body text. Unlike the
// page formats' reader it keeps no formatting, knows no code pages beyond
// Windows-1252 and stops as soon as the preview is full, so a huge file costs
// no more than its first screenful of text.
#include "viewers/documents/DocPreview.h"

#include <QList>

#include <algorithm>
#include <array>
#include <string_view>

namespace corbelia::DocPreview {

namespace {

// Windows-1252 for the bytes that differ from Latin-1; 0 where the code page
// leaves the byte undefined.
char32_t windows1252(unsigned char byte) {
    static constexpr std::array<char32_t, 32> high = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2014, 0x2013, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    if (byte >= 0x80 && byte < 0xA0)
        return high[byte - 0x80];
    return byte;
}

bool lowerLetter(char c) { return c >= 'a' && c <= 'z'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool hiddenDestination(std::string_view word) {
    static constexpr std::string_view hidden[] = {
        "fonttbl", "colortbl", "stylesheet", "info",      "pict",      "object",
        "header",  "footer",   "filetbl",    "datastore", "themedata", "fldinst",
    };
    return std::any_of(std::begin(hidden), std::end(hidden),
                       [&](std::string_view h) { return word.substr(0, h.size()) == h; });
}

class Pass {
public:
    explicit Pass(const QByteArray& source) : m_source(source) {}

    QString run() {
        qsizetype i = 0;
        const qsizetype n = m_source.size();
        while (i < n && m_produced < charactersShown) {
            const char c = m_source[i];
            if (c == '{') {
                m_groups.push_back({m_ignoring, m_unicodeSkip});
                ++i;
            } else if (c == '}') {
                if (m_groups.isEmpty()) {
                    m_ignoring = false;
                    m_unicodeSkip = 1;
                } else {
                    m_ignoring = m_groups.back().ignoring;
                    m_unicodeSkip = m_groups.back().unicodeSkip;
                    m_groups.pop_back();
                }
                ++i;
            } else if (c == '\r' || c == '\n') {
                ++i;
            } else if (c == '\\') {
                if (i + 1 >= n)
                    break;
                i = escape(i);
            } else {
                plain(windows1252(static_cast<unsigned char>(c)));
                ++i;
            }
        }
        return m_output.trimmed();
    }

private:
    struct Group {
        bool ignoring;
        int unicodeSkip;
    };

    void append(char32_t codePoint) {
        if (m_ignoring)
            return;
        m_output.append(QChar::fromUcs4(codePoint));
        ++m_produced;
    }

    // A character that stands for itself: the first ones after a Unicode
    // escape are its fallback and are dropped.
    void plain(char32_t codePoint) {
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        if (codePoint != 0)
            append(codePoint);
    }

    qsizetype escape(qsizetype at) {
        const char d = m_source[at + 1];
        switch (d) {
        case '\\':
        case '{':
        case '}':
            plain(char32_t(d));
            return at + 2;
        case '*':
            m_ignoring = true;
            return at + 2;
        case '\'': {
            const int high = at + 2 < m_source.size() ? hexDigit(m_source[at + 2]) : -1;
            const int low = at + 3 < m_source.size() ? hexDigit(m_source[at + 3]) : -1;
            if (m_skip > 0)
                --m_skip;
            else if (high >= 0 && low >= 0)
                if (const char32_t decoded = windows1252(static_cast<unsigned char>(high * 16 + low)))
                    append(decoded);
            return at + 4;
        }
        case '~':
            append(0x00A0);
            return at + 2;
        case '_':
            append(0x2011);
            return at + 2;
        default:
            if (lowerLetter(d))
                return controlWord(at + 1);
            return at + 2;
        }
    }

    qsizetype controlWord(qsizetype at) {
        const qsizetype n = m_source.size();
        qsizetype end = at;
        while (end < n && lowerLetter(m_source[end]))
            ++end;
        const std::string_view word(m_source.constData() + at, size_t(end - at));
        qint64 parameter = 0;
        if (end < n) {
            const qsizetype digitsFrom = end;
            if (m_source[end] == '-')
                ++end;
            while (end < n && m_source[end] >= '0' && m_source[end] <= '9')
                ++end;
            // Too many digits to be a number reads as 0, like an empty one.
            bool ok = false;
            parameter = QByteArrayView(m_source.constData() + digitsFrom, end - digitsFrom).toLongLong(&ok);
            if (!ok)
                parameter = 0;
        }
        if (end < n && m_source[end] == ' ')
            ++end;

        if (hiddenDestination(word))
            m_ignoring = true;
        if (word == "uc")
            m_unicodeSkip = int(std::clamp<qint64>(parameter, 0, 10));
        if (word == "u") {
            const qint64 codePoint = parameter < 0 ? parameter + 65536 : parameter;
            if (codePoint >= 0 && codePoint <= 0x10FFFF && !(codePoint >= 0xD800 && codePoint <= 0xDFFF))
                append(char32_t(codePoint));
            m_skip = m_unicodeSkip;
        }
        // A table's cells would run into one another: each cell ends with a
        // tab and each row with a line break, as a table copied as text reads.
        if (word == "par" || word == "line" || word == "row" || word == "nestrow")
            append(u'\n');
        else if (word == "tab" || word == "cell" || word == "nestcell")
            append(u'\t');
        else if (word == "emdash")
            append(0x2014);
        else if (word == "endash")
            append(0x2013);
        else if (word == "bullet")
            append(0x2022);
        else if (word == "lquote")
            append(0x2018);
        else if (word == "rquote")
            append(0x2019);
        else if (word == "ldblquote")
            append(0x201C);
        else if (word == "rdblquote")
            append(0x201D);
        return end;
    }

    const QByteArray& m_source;
    QString m_output;
    qint64 m_produced = 0;
    int m_skip = 0;
    int m_unicodeSkip = 1;
    bool m_ignoring = false;
    QList<Group> m_groups;
};

} // namespace

QString rtfText(const QByteArray& rtf) {
    qsizetype start = 0;
    while (start < rtf.size() && QChar::isSpace(uchar(rtf[start])))
        ++start;
    if (!QByteArrayView(rtf).sliced(start).startsWith("{\\rtf"))
        return {};
    return Pass(rtf).run();
}

} // namespace corbelia::DocPreview
