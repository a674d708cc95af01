#include "office/document/DocInline.h"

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
    // First collapse every run of white space into one pending space that
    // keeps the marks of the text its run began in; it is written only when
    // something follows it on the same line.
    std::vector<DocInline> collapsed;
    bool atStart = true; // at the start, or right after a line break
    std::optional<DocMarks> pending;
    for (const DocInline& in : inlines) {
        if (in.kind == DocInline::Kind::lineBreak) {
            collapsed.push_back(in);
            pending.reset();
            atStart = true;
            continue;
        }
        if (in.kind != DocInline::Kind::text) {
            if (pending) collapsed.push_back(DocInline::textInline(QStringLiteral(" "), *pending));
            pending.reset();
            collapsed.push_back(in);
            atStart = false;
            continue;
        }
        QString out;
        out.reserve(in.text.size());
        for (QChar c : in.text) {
            if (isWhite(c)) {
                if (!atStart && !pending) pending = in.marks;
                continue;
            }
            if (pending) {
                if (*pending == in.marks) {
                    out += u' ';
                } else {
                    if (!out.isEmpty()) collapsed.push_back(DocInline::textInline(out, in.marks));
                    out.clear();
                    collapsed.push_back(DocInline::textInline(QStringLiteral(" "), *pending));
                }
                pending.reset();
            }
            out += c;
            atStart = false;
        }
        // Text that needed no change shares the original's characters
        // rather than holding a second copy of them.
        if (out == in.text) out = in.text;
        if (!out.isEmpty()) collapsed.push_back(DocInline::textInline(out, in.marks));
    }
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
