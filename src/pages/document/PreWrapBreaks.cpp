#include "pages/document/PreWrapBreaks.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>
#include <limits>
#include <vector>

namespace corbelia::PreWrapBreaks {

namespace {

constexpr QChar lineSeparator(0x2028);
constexpr QChar objectCharacter(0xFFFC);

struct Key {
    const QTextDocument* document;
    int generation;
    int location;
    qint64 width;
    bool operator==(const Key&) const = default;
};

size_t qHash(const Key& k, size_t seed = 0)
{
    return qHashMulti(seed, quintptr(k.document), k.generation, k.location, k.width);
}

QHash<Key, std::optional<QSet<int>>>& cache()
{
    static QHash<Key, std::optional<QSet<int>>> entries;
    return entries;
}

// How many changes each document has seen since its first lookup: any
// change of text or format retires its answers. A document that goes takes
// its answers with it, so one made later at the same address starts clean.
QHash<const QTextDocument*, int>& generations()
{
    static QHash<const QTextDocument*, int> counts;
    return counts;
}

int generation(const QTextDocument& document)
{
    QHash<const QTextDocument*, int>& counts = generations();
    const auto found = counts.constFind(&document);
    if (found != counts.cend()) return *found;
    counts.insert(&document, 0);
    auto* doc = const_cast<QTextDocument*>(&document);
    QObject::connect(doc, &QTextDocument::contentsChanged, doc, [doc] { edited(*doc); });
    QObject::connect(doc, &QObject::destroyed, [doc] {
        generations().remove(doc);
        cache().removeIf([doc](const QHash<Key, std::optional<QSet<int>>>::iterator& it) {
            return it.key().document == doc;
        });
    });
    return 0;
}

// Words measured before, by font: a paragraph measured again after a
// keystroke shapes only the word that changed. Emptied past 50,000 words.
class WordWidths {
public:
    static WordWidths& shared()
    {
        static WordWidths widths;
        return widths;
    }
    double width(const QString& font, const QFontMetricsF& metrics, const QString& word)
    {
        if (const auto table = m_fonts.constFind(font); table != m_fonts.cend())
            if (const auto found = table->constFind(word); found != table->cend()) return *found;
        if (++m_count > 50000) {
            m_fonts.clear();
            m_count = 1;
        }
        const double w = metrics.horizontalAdvance(word);
        m_fonts[font].insert(word, w);
        return w;
    }

private:
    QHash<QString, QHash<QString, double>> m_fonts;
    int m_count = 0;
};

// The measuring line of [from, to) of one paragraph: its formats as laid
// out, each attachment as a box of its own width.
class Measure {
public:
    Measure(const QTextDocument& document, const QTextBlock& block, int from, int to)
        : m_document(document), m_block(block), m_text(block.text()), m_from(from), m_to(to)
    {
    }

    QChar at(int i) const { return m_text.at(i - m_block.position()); }

    // Typographic width of [a, b), absolute positions, laid out exactly.
    double width(int a, int b) const
    {
        QTextLayout layout;
        const QTextLine line = oneLine(layout, a, b);
        return (line.isValid() ? line.naturalTextWidth() : 0) + objects(a, b);
    }

    // x of the positions from m_from to m_to on one line, at least where a
    // word begins or ends (NaN elsewhere): each run of one format is cut
    // into words and spaces, and their advances are added up. Kerning
    // across a space is left out; spans that end near the width are
    // measured again exactly, where it could decide.
    std::vector<double> offsets() const
    {
        const int n = m_to - m_from;
        std::vector<double> x(static_cast<size_t>(n + 1), std::numeric_limits<double>::quiet_NaN());
        const QFont base = m_document.defaultFont();
        double pos = 0;
        for (auto it = m_block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int s = std::max(f.position(), m_from);
            const int e = std::min(f.position() + f.length(), m_to);
            if (s >= e) continue;
            const QTextCharFormat format = f.charFormat();
            const QFont font = format.font().resolve(base);
            const QFontMetricsF metrics(font);
            const QString fontKey = font.key();
            const QString text = f.text();
            const double space = metrics.horizontalAdvance(QStringLiteral(" "));
            const int offset = f.position();
            int i = s;
            while (i < e) {
                x[static_cast<size_t>(i - m_from)] = pos;
                const QChar c = text.at(i - offset);
                if (c == objectCharacter) {
                    pos += objectWidth(i, format);
                    ++i;
                    continue;
                }
                if (c == lineSeparator) {
                    ++i;
                    continue;
                }
                const bool spaces = c == u' ';
                int j = i + 1;
                while (j < e) {
                    const QChar d = text.at(j - offset);
                    if (d == objectCharacter || d == lineSeparator || (d == u' ') != spaces) break;
                    ++j;
                }
                if (spaces) {
                    pos += (j - i) * space;
                } else {
                    pos += WordWidths::shared().width(fontKey, metrics, text.mid(i - offset, j - i));
                }
                i = j;
            }
        }
        x[static_cast<size_t>(n)] = pos;
        for (int i = n - 1; i >= 0; --i)
            if (std::isnan(x[static_cast<size_t>(i)])) x[static_cast<size_t>(i)] = x[static_cast<size_t>(i + 1)];
        return x;
    }

    // Whether the added-up advances may be trusted: tabs go to their stops.
    bool plainRuns() const { return !m_text.mid(m_from - m_block.position(), m_to - m_from).contains(u'\t'); }

    // x of every position, laid out exactly (slow on long paragraphs).
    std::vector<double> exactOffsets() const
    {
        const int n = m_to - m_from;
        std::vector<double> x(static_cast<size_t>(n + 1), 0);
        QTextLayout layout;
        const QTextLine line = oneLine(layout, m_from, m_to);
        double boxes = 0;
        for (int i = 0; i <= n; ++i) {
            x[static_cast<size_t>(i)] = (line.isValid() ? line.cursorToX(i) : 0) + boxes;
            if (i < n) boxes += objectWidth(m_from + i);
        }
        return x;
    }

private:
    // Lays [a, b) out on one unbounded line.
    QTextLine oneLine(QTextLayout& layout, int a, int b) const
    {
        QString text = m_text.mid(a - m_block.position(), b - a);
        // A line separator would end the measuring line; no measured span
        // holds one, so it stands as a space.
        text.replace(lineSeparator, u' ');
        layout.setText(text);
        layout.setFont(m_document.defaultFont());
        layout.setFormats(formats(a, b));
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) line.setLineWidth(std::numeric_limits<float>::max() / 4);
        layout.endLayout();
        return line;
    }

    QList<QTextLayout::FormatRange> formats(int a, int b) const
    {
        QList<QTextLayout::FormatRange> out;
        for (auto it = m_block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int s = std::max(f.position(), a);
            const int e = std::min(f.position() + f.length(), b);
            if (s < e) out.append({s - a, e - s, f.charFormat()});
        }
        return out;
    }
    // An attachment measures as a box of its bounds' width.
    double objectWidth(int at, const QTextCharFormat& format) const
    {
        QTextObjectInterface* handler = m_document.documentLayout()->handlerForObject(format.objectType());
        if (!handler) return 0;
        return handler->intrinsicSize(const_cast<QTextDocument*>(&m_document), at, format).width();
    }
    double objectWidth(int at) const
    {
        if (this->at(at) != objectCharacter) return 0;
        QTextCursor c(const_cast<QTextDocument*>(&m_document));
        c.setPosition(at + 1);
        return objectWidth(at, c.charFormat());
    }
    double objects(int a, int b) const
    {
        double w = 0;
        for (int i = a; i < b; ++i) w += objectWidth(i);
        return w;
    }

    const QTextDocument& m_document;
    const QTextBlock m_block;
    const QString m_text;
    int m_from;
    int m_to;
};

std::optional<QSet<int>> compute(const QTextDocument& document, int s, int length, double w)
{
    const QTextBlock block = document.findBlock(s);
    if (!block.isValid()) return QSet<int>();
    // The paragraph's own text: a length past it (its terminator) is cut.
    const QString text = block.text();
    const int p = block.position();
    int e = std::min(s + length, p + int(text.size()));
    while (e > s && (text.at(e - 1 - p) == u'\n' || text.at(e - 1 - p) == QChar::ParagraphSeparator)) --e;
    const int n = e - s;
    if (n <= 0) return QSet<int>();
    const Measure measure(document, block, s, e);
    const std::vector<double> x = measure.plainRuns() ? measure.offsets() : measure.exactOffsets();
    const auto spanWidth = [&](int a, int b) {
        const double v = x[static_cast<size_t>(b - s)] - x[static_cast<size_t>(a - s)];
        // Near the width the sum of advances may decide wrongly: measure again.
        return std::abs(v - w) <= 2.0 ? measure.width(a, b) : v;
    };
    const auto overflows = [&](int a, int b) { return spanWidth(a, b) > w + 0.01; };
    const auto at = [&](int i) { return measure.at(i); };

    QSet<int> out;
    int lineStart = s;
    int cursor = s;
    while (true) {
        int wordEnd = cursor;
        while (wordEnd < e && at(wordEnd) != u' ' && at(wordEnd) != lineSeparator) ++wordEnd;
        int next = wordEnd;
        while (next < e && at(next) == u' ') ++next;
        const bool forced = next < e && at(next) == lineSeparator;
        const bool last = next == e;
        const int end = (forced || last) ? wordEnd : next;
        if (lineStart < end && overflows(lineStart, end) && lineStart < cursor) {
            out.insert(cursor - s);
            lineStart = cursor;
        }
        if (lineStart < end && overflows(lineStart, end)) {
            if (lineStart < wordEnd && overflows(lineStart, wordEnd)) return std::nullopt;
            if (!forced && !last) {
                out.insert(next - s);
                lineStart = next;
            }
        }
        if (forced) {
            lineStart = next + 1;
            cursor = next + 1;
        } else {
            cursor = std::max(cursor + 1, next);
        }
        if (cursor >= e) return out;
    }
}

} // namespace

std::optional<QSet<int>> breaks(const QTextDocument& document, int location, int length, double width)
{
    const Key key{&document, generation(document), location, std::llround(width * 64)};
    QHash<Key, std::optional<QSet<int>>>& entries = cache();
    if (const auto found = entries.constFind(key); found != entries.cend()) return *found;
    if (entries.size() >= 2001) entries.clear();
    const std::optional<QSet<int>> answer = compute(document, location, length, width);
    entries.insert(key, answer);
    return answer;
}

void edited(const QTextDocument& document)
{
    if (const auto found = generations().find(&document); found != generations().end()) ++*found;
}

bool& plain()
{
    static bool on = false;
    return on;
}

int cached()
{
    return static_cast<int>(cache().size());
}

} // namespace corbelia::PreWrapBreaks
