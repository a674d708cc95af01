#include "pages/document/PreWrapBreaks.h"

#include <QAbstractTextDocumentLayout>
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

// The measuring line of [from, to) of the document: its formats as laid
// out, each attachment as a box of its own width.
class Measure {
public:
    Measure(const QTextDocument& document, int from, int to) : m_document(document), m_from(from), m_to(to) {}

    // Typographic width of [a, b), absolute positions.
    double width(int a, int b) const
    {
        QTextLayout layout;
        const QTextLine line = oneLine(layout, a, b);
        return (line.isValid() ? line.naturalTextWidth() : 0) + objects(a, b);
    }

    // x of every position from m_from to m_to on one line.
    std::vector<double> offsets() const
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
        layout.setText(text(a, b));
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

    QString text(int a, int b) const
    {
        QString out;
        // A line separator would end the measuring line; no measured span
        // holds one, so it stands as a space.
        for (int i = a; i < b; ++i) {
            const QChar c = m_document.characterAt(i);
            out += c == lineSeparator ? QChar(u' ') : c;
        }
        return out;
    }
    QList<QTextLayout::FormatRange> formats(int a, int b) const
    {
        QList<QTextLayout::FormatRange> out;
        for (QTextBlock block = m_document.findBlock(a); block.isValid() && block.position() < b; block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                const int s = std::max(f.position(), a);
                const int e = std::min(f.position() + f.length(), b);
                if (s < e) out.append({s - a, e - s, f.charFormat()});
            }
        return out;
    }
    // An attachment measures as a box of its bounds' width.
    double objectWidth(int at) const
    {
        if (m_document.characterAt(at) != objectCharacter) return 0;
        QTextCursor c(const_cast<QTextDocument*>(&m_document));
        c.setPosition(at + 1);
        const QTextCharFormat format = c.charFormat();
        QTextObjectInterface* handler = m_document.documentLayout()->handlerForObject(format.objectType());
        if (!handler) return 0;
        return handler->intrinsicSize(const_cast<QTextDocument*>(&m_document), at, format).width();
    }
    double objects(int a, int b) const
    {
        double w = 0;
        for (int i = a; i < b; ++i) w += objectWidth(i);
        return w;
    }

    const QTextDocument& m_document;
    int m_from;
    int m_to;
};

std::optional<QSet<int>> compute(const QTextDocument& document, int s, int length, double w)
{
    int e = s + length;
    while (e > s && (document.characterAt(e - 1) == u'\n' || document.characterAt(e - 1) == QChar::ParagraphSeparator))
        --e;
    const int n = e - s;
    if (n <= 0) return QSet<int>();
    const Measure measure(document, s, e);
    const std::vector<double> x = measure.offsets();
    const auto spanWidth = [&](int a, int b) {
        const double v = x[static_cast<size_t>(b - s)] - x[static_cast<size_t>(a - s)];
        // Near the width the sum of advances may decide wrongly: measure again.
        return std::abs(v - w) <= 2.0 ? measure.width(a, b) : v;
    };
    const auto overflows = [&](int a, int b) { return spanWidth(a, b) > w + 0.01; };
    const auto at = [&](int i) { return document.characterAt(i); };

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
