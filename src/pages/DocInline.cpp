#include "pages/DocInline.h"

#include <QHashFunctions>

namespace corbelia {

namespace {

bool isWhite(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

} // namespace

size_t qHash(const DocMarks& m, size_t seed)
{
    return qHashMulti(seed, m.bold, m.italic, m.strike, m.underline, m.sup, m.sub, m.link.has_value(),
                      m.link.value_or(QString()), m.code, m.faint);
}

std::vector<DocInline> tidyInlines(const std::vector<DocInline>& inlines)
{
    // First collapse every run of white space, carrying a pending space
    // across inline boundaries so that it lands in the text before it.
    std::vector<DocInline> collapsed;
    bool atLineStart = true; // at the start, or right after a line break
    bool spaced = false;     // the last text written ends with a space
    const auto dropSpace = [&] {
        if (!spaced) return;
        for (auto it = collapsed.rbegin(); it != collapsed.rend(); ++it)
            if (it->kind == DocInline::Kind::text && !it->text.isEmpty()) {
                it->text.chop(1);
                break;
            }
        spaced = false;
    };
    for (const DocInline& in : inlines) {
        if (in.kind != DocInline::Kind::text) {
            dropSpace();
            collapsed.push_back(in);
            atLineStart = true;
            spaced = false;
            continue;
        }
        QString out;
        out.reserve(in.text.size());
        for (QChar c : in.text) {
            if (isWhite(c)) {
                if (atLineStart || spaced) continue;
                out += u' ';
                spaced = true;
            } else {
                out += c;
                atLineStart = false;
                spaced = false;
            }
        }
        collapsed.push_back(DocInline::textInline(out, in.marks));
    }
    dropSpace();
    std::vector<DocInline> out;
    for (DocInline& in : collapsed) {
        if (in.kind == DocInline::Kind::text) {
            if (in.text.isEmpty()) continue;
            if (!out.empty() && out.back().kind == DocInline::Kind::text && out.back().marks == in.marks) {
                out.back().text += in.text;
                continue;
            }
        }
        out.push_back(std::move(in));
    }
    return out;
}

} // namespace corbelia
