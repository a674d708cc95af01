/*
 * Stores rich text as one string plus a sorted list of runs that covers it without gaps, empty
 * runs or equal neighbours. Appending extends or adds the last run, while attribute edits split
 * runs at the range's ends, change the maps in between and join equal neighbours again. Cutting
 * and replacing rebuild a value through append, so they keep the same rules. The binary search
 * behind the lookups and the run-by-run comparison both rely on them. Paragraph functions look
 * only at the string.
 */
#include "pages/document/AttributedText.h"

#include <algorithm>

namespace corbelia {

TextAttachment::~TextAttachment() = default;

namespace {
// Lives at namespace scope because attributes() returns a reference to it for an index outside the
// text.
const Attributes noAttributes;

// Tests one character only, so callers have to treat "\r\n" as a pair themselves.
bool isSeparator(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2029);
}
} // namespace

std::optional<QString> stringAttribute(const Attributes& attributes, const QString& key)
{
    auto it = attributes.constFind(key);
    if (it == attributes.cend()) return std::nullopt;
    if (const QString* s = std::get_if<QString>(&*it)) return *s;
    return std::nullopt;
}

std::optional<qint64> intAttribute(const Attributes& attributes, const QString& key)
{
    auto it = attributes.constFind(key);
    if (it == attributes.cend()) return std::nullopt;
    if (const qint64* v = std::get_if<qint64>(&*it)) return *v;
    return std::nullopt;
}

std::optional<QJsonObject> objectAttribute(const Attributes& attributes, const QString& key)
{
    auto it = attributes.constFind(key);
    if (it == attributes.cend()) return std::nullopt;
    if (const QJsonObject* v = std::get_if<QJsonObject>(&*it)) return *v;
    return std::nullopt;
}

// Only a stored bool counts: an integer 1 under the key still reads as false.
bool isTrue(const Attributes& attributes, const QString& key)
{
    auto it = attributes.constFind(key);
    if (it == attributes.cend()) return false;
    const bool* v = std::get_if<bool>(&*it);
    return v && *v;
}

std::shared_ptr<TextAttachment> attachmentAttribute(const Attributes& attributes, const QString& key)
{
    auto it = attributes.constFind(key);
    if (it == attributes.cend()) return nullptr;
    if (auto* v = std::get_if<std::shared_ptr<TextAttachment>>(&*it)) return *v;
    return nullptr;
}

AttributedText::AttributedText(const QString& text, const Attributes& attributes)
{
    append(text, attributes);
}

// The new run's start is the string's length before the text is added, so the string must grow
// last. Adding "cd" to "ab" gives one run {0, 4} when the attributes match, otherwise a second run
// {2, 2}. Empty text returns early, as it would leave a run of length 0.
void AttributedText::append(const QString& text, const Attributes& attributes)
{
    if (text.isEmpty()) return;
    if (!m_runs.empty() && m_runs.back().attributes == attributes) {
        m_runs.back().length += text.size();
    } else {
        m_runs.push_back({m_string.size(), text.size(), attributes});
    }
    m_string += text;
}

void AttributedText::append(const AttributedText& text)
{
    for (const Run& run : text.m_runs) append(text.m_string.mid(run.start, run.length), run.attributes);
}

// Finds the first run starting after index and steps back one. With runs starting at 0, 3 and 7,
// index 5 finds position 2 and returns 1. An empty text gives -1, so callers check the bounds
// first.
qsizetype AttributedText::runIndex(qsizetype index) const
{
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), index,
                               [](qsizetype i, const Run& run) { return i < run.start; });
    return static_cast<qsizetype>(it - m_runs.begin()) - 1;
}

// The reference points into the run list and lasts only until the next change to this text.
// Outside the text both bounds equal index, so a loop stepping by runEnd must stop at length().
const Attributes& AttributedText::attributes(qsizetype index, qsizetype* runStart, qsizetype* runEnd) const
{
    if (index < 0 || index >= length()) {
        if (runStart) *runStart = index;
        if (runEnd) *runEnd = index;
        return noAttributes;
    }
    const Run& run = m_runs[static_cast<size_t>(runIndex(index))];
    if (runStart) *runStart = run.start;
    if (runEnd) *runEnd = run.start + run.length;
    return run.attributes;
}

// With runs {0, 3} and {3, 4}, asking for start 2 and length 3 gives {2, 1} and {3, 2}. A negative
// start yields nothing.
std::vector<AttributedText::Run> AttributedText::runs(qsizetype start, qsizetype length) const
{
    std::vector<Run> out;
    const qsizetype end = std::min(start + length, this->length());
    if (start < 0 || start >= end) return out;
    for (size_t i = static_cast<size_t>(runIndex(start)); i < m_runs.size() && m_runs[i].start < end; ++i) {
        const Run& run = m_runs[i];
        const qsizetype s = std::max(run.start, start);
        const qsizetype e = std::min(run.start + run.length, end);
        out.push_back({s, e - s, run.attributes});
    }
    return out;
}

// Splitting {0, 5} at 2 leaves {0, 2} and {2, 3} and returns 1. An index at or past the end
// returns the number of runs, which edit() uses as its loop bound. The two halves have equal
// attributes, so normalize() must follow.
size_t AttributedText::splitAt(qsizetype index)
{
    if (index >= length()) return m_runs.size();
    const size_t i = static_cast<size_t>(runIndex(index));
    Run& run = m_runs[i];
    if (run.start == index) return i;
    Run tail{index, run.start + run.length - index, run.attributes};
    run.length = index - run.start;
    // The insertion can move the whole list, so the run reference must not be used after this.
    m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
    return i + 1;
}

// Drops empty runs, joins equal neighbours and recomputes each start from the lengths kept so far.
void AttributedText::normalize()
{
    std::vector<Run> merged;
    merged.reserve(m_runs.size());
    qsizetype at = 0;
    for (Run& run : m_runs) {
        if (run.length <= 0) continue;
        if (!merged.empty() && merged.back().attributes == run.attributes) {
            merged.back().length += run.length;
        } else {
            run.start = at;
            merged.push_back(std::move(run));
        }
        at = merged.back().start + merged.back().length;
    }
    m_runs = std::move(merged);
}

// Splits at the start first, because the later split at the end inserts only behind it and leaves
// first valid. For one run of 10 and the range 3 to 7, the runs become {0, 3}, {3, 4} and {7, 3},
// and only the middle one is changed. The callback may alter attributes but gets no access to
// lengths.
template <typename F>
void AttributedText::edit(qsizetype start, qsizetype length, F&& change)
{
    start = std::max<qsizetype>(start, 0);
    const qsizetype end = std::min(start + length, this->length());
    if (start >= end) return;
    const size_t first = splitAt(start);
    const size_t last = splitAt(end);
    for (size_t i = first; i < last; ++i) change(m_runs[i].attributes);
    normalize();
}

void AttributedText::addAttribute(const QString& key, const AttributeValue& value, qsizetype start, qsizetype length)
{
    edit(start, length, [&](Attributes& a) { a.insert(key, value); });
}

void AttributedText::addAttributes(const Attributes& attributes, qsizetype start, qsizetype length)
{
    if (attributes.isEmpty()) return;
    edit(start, length, [&](Attributes& a) {
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) a.insert(it.key(), it.value());
    });
}

void AttributedText::removeAttribute(const QString& key, qsizetype start, qsizetype length)
{
    edit(start, length, [&](Attributes& a) { a.remove(key); });
}

AttributedText AttributedText::mid(qsizetype start, qsizetype length) const
{
    AttributedText out;
    for (const Run& run : runs(start, length)) out.append(m_string.mid(run.start, run.length), run.attributes);
    return out;
}

// The result is built apart and assigned at the end, so text may be this very object. A start past
// the end turns the call into an append, and inserted text keeps its own attributes rather than
// taking those around it.
void AttributedText::replace(qsizetype start, qsizetype length, const AttributedText& text)
{
    start = std::clamp<qsizetype>(start, 0, this->length());
    length = std::clamp<qsizetype>(length, 0, this->length() - start);
    AttributedText out = mid(0, start);
    out.append(text);
    out.append(mid(start + length, this->length() - start - length));
    *this = std::move(out);
}

// Returns whole paragraphs, so the first may begin before start and the last may reach past the
// range. In "ab\ncd" an empty range at 1 gives the first paragraph, but an empty range at 3, where
// a paragraph begins, gives none.
std::vector<AttributedText::Paragraph> AttributedText::paragraphs(qsizetype start, qsizetype length) const
{
    std::vector<Paragraph> out;
    const qsizetype end = std::min(start + length, this->length());
    qsizetype at = paragraph(std::max<qsizetype>(start, 0)).start;
    while (at < end) {
        qsizetype i = at;
        while (i < this->length() && !isSeparator(m_string[i])) ++i;
        qsizetype stop = i;
        if (i < this->length()) {
            stop = i + 1;
            if (m_string[i] == u'\r' && stop < this->length() && m_string[stop] == u'\n') ++stop;
        }
        out.push_back({at, i - at, stop});
        at = stop;
    }
    return out;
}

std::vector<AttributedText::Paragraph> AttributedText::paragraphs() const
{
    return paragraphs(0, length());
}

AttributedText::Paragraph AttributedText::paragraph(qsizetype index) const
{
    index = std::clamp<qsizetype>(index, 0, length());
    qsizetype start = index;
    // A separator belongs to the paragraph it ends.
    while (start > 0 && !isSeparator(m_string[start - 1])) --start;
    // For index 2 in "a\r\nb" the walk back stops at once at the "\r"; stepping over it gives the
    // paragraph {0, 1, 3}.
    if (start > 0 && start == index && index < length() && m_string[index] == u'\n' && m_string[start - 1] == u'\r') {
        // inside "\r\n": the "\n" ends the paragraph before it
        --start;
        while (start > 0 && !isSeparator(m_string[start - 1])) --start;
    }
    if (index == length() && start == index && start > 0) {
        // At the very end after a final separator: the last paragraph.
        qsizetype s = start - 1;
        // Without this step a text ending in "\r\n" would report an empty paragraph holding just
        // the "\n".
        if (s > 0 && m_string[s] == u'\n' && m_string[s - 1] == u'\r') --s;
        while (s > 0 && !isSeparator(m_string[s - 1])) --s;
        start = s;
    }
    qsizetype i = start;
    while (i < length() && !isSeparator(m_string[i])) ++i;
    qsizetype stop = i;
    if (i < length()) {
        stop = i + 1;
        if (m_string[i] == u'\r' && stop < length() && m_string[stop] == u'\n') ++stop;
    }
    return {start, i - start, stop};
}

// Attachments compare by pointer, so two separate objects with the same content make the texts
// unequal.
bool AttributedText::operator==(const AttributedText& other) const
{
    if (m_string != other.m_string || m_runs.size() != other.m_runs.size()) return false;
    for (size_t i = 0; i < m_runs.size(); ++i) {
        if (m_runs[i].start != other.m_runs[i].start || m_runs[i].length != other.m_runs[i].length ||
            m_runs[i].attributes != other.m_runs[i].attributes)
            return false;
    }
    return true;
}

} // namespace corbelia
