// A page of 5,000 blocks (paragraphs with marks, nested lists, tables, code)
// through the page formats, and the same Markdown through cmark-gfm's parser.

#include "PeerRatio.h"
#include "library/ItemLookup.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageJSON.h"
#include "pages/document/PageMarkdown.h"
#include "platform/JSONWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <cstdio>

using namespace corbelia;

namespace {

// Builds one text node. With no marks the "marks" key is left out altogether, not written as an
// empty array.
QJsonObject text(const QString& t, const QStringList& marks = {})
{
    QJsonObject node{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), t}};
    QJsonArray m;
    for (const QString& mark : marks) m.append(QJsonObject{{QStringLiteral("type"), mark}});
    if (!m.isEmpty()) node.insert(QStringLiteral("marks"), m);
    return node;
}

// Seven text nodes, three of them marked, that read as one line: "Paragraph 6 with bold, italic
// words and code() to close the line of text." The number keeps the paragraphs from being
// identical.
QJsonObject paragraph(int i)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("paragraph")},
                       {QStringLiteral("content"),
                        QJsonArray{text(QStringLiteral("Paragraph %1 with ").arg(i)), text(QStringLiteral("bold"), {QStringLiteral("bold")}),
                                   text(QStringLiteral(", "), {}), text(QStringLiteral("italic words"), {QStringLiteral("italic")}),
                                   text(QStringLiteral(" and "), {}), text(QStringLiteral("code()"), {QStringLiteral("code")}),
                                   text(QStringLiteral(" to close the line of text.")) }}};
}

// The item's own paragraph comes first and whatever is in `more` follows it inside the same item.
// That is how a nested list gets into its parent item.
QJsonObject item(const QString& t, const QJsonArray& more = {})
{
    QJsonArray content{QJsonObject{{QStringLiteral("type"), QStringLiteral("paragraph")}, {QStringLiteral("content"), QJsonArray{text(t)}}}};
    for (const QJsonValue& v : more) content.append(v);
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("listItem")}, {QStringLiteral("content"), content}};
}

// The remainder by 5 picks the kind, so 5,000 blocks come to 2,000 paragraphs and 1,000 each of
// lists, tables and code blocks. The count is of top-level blocks; items, rows and cells come on
// top of it.
QJsonObject block(int i)
{
    switch (i % 5) {
    case 0:
    case 1: return paragraph(i);
    case 2: {
        // Two levels: "first" holds the list of "nested a" and "nested b", and "second" stands
        // alone.
        const QJsonObject nested{{QStringLiteral("type"), QStringLiteral("bulletList")},
                                 {QStringLiteral("content"), QJsonArray{item(QStringLiteral("nested a")), item(QStringLiteral("nested b"))}}};
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("bulletList")},
                           {QStringLiteral("content"), QJsonArray{item(QStringLiteral("first"), QJsonArray{nested}), item(QStringLiteral("second"))}}};
    }
    case 3: {
        QJsonArray rows;
        // Row 0 is made of header cells and the other two of plain ones. The text is the row and
        // then the column, so row 2, column 1 reads "c21". Each table in the page is the same.
        for (int r = 0; r < 3; ++r) {
            QJsonArray cells;
            for (int c = 0; c < 3; ++c)
                cells.append(QJsonObject{{QStringLiteral("type"), r ? QStringLiteral("tableCell") : QStringLiteral("tableHeader")},
                                         {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("colspan"), 1}, {QStringLiteral("rowspan"), 1}}},
                                         {QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("paragraph")},
                                                                                            {QStringLiteral("content"), QJsonArray{text(QStringLiteral("c%1%2").arg(r).arg(c))}}}}}});
            rows.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("tableRow")}, {QStringLiteral("content"), cells}});
        }
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("table")}, {QStringLiteral("content"), rows}};
    }
    // Reached by a remainder of 4 alone. Block 9 holds the two lines "int x = 9;" and "return x *
    // 2;".
    default:
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("codeBlock")},
                           {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("language"), QStringLiteral("cpp")}}},
                           {QStringLiteral("content"), QJsonArray{text(QStringLiteral("int x = %1;\nreturn x * 2;").arg(i))}}};
    }
}

// One document kept in each form a benchmark starts from, so that none of them pays for making its
// own input. The constructor's order matters: the JSON text and the attributed text come from
// `document`, the Markdown from the JSON text, and the bytes from the Markdown.
struct Fixture {
    QString json;
    QJsonObject document;
    AttributedText text;
    QString markdown;
    // The same Markdown in UTF-8, converted ahead so that cmark's time does not include the
    // conversion.
    QByteArray markdownBytes;
    Fixture()
    {
        QJsonArray content;
        for (int i = 0; i < 5000; ++i) content.append(block(i));
        document = QJsonObject{{QStringLiteral("type"), QStringLiteral("doc")}, {QStringLiteral("content"), content}};
        json = JSONWriter::string(document).value();
        text = PageDocument::attributedText(document, {}, true, false);
        // The import benchmarks read what our own export wrote, so a change to the export also
        // changes their input and cmark's.
        markdown = PageMarkdown::markdown(json);
        markdownBytes = markdown.toUtf8();
    }
};

// Built on the first call and shared read-only from then on. Inside a timed loop a call costs
// little more than a check that it exists.
const Fixture& fixture()
{
    static const Fixture f;
    return f;
}

// Covers a parse from start to end: making the parser, attaching the extensions, feeding the text,
// building the tree and freeing both.
void cmarkParse(const QByteArray& bytes)
{
    // Has to come before the lookups below, which find extensions only once they are registered.
    // Repeated calls do nothing more.
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    // Without the table extension cmark would read the table rows as plain paragraphs and so do
    // different work from the import it is compared with. A name that is not found is passed over.
    for (const char* name : {"table", "strikethrough"})
        if (cmark_syntax_extension* e = cmark_find_syntax_extension(name)) cmark_parser_attach_syntax_extension(parser, e);
    cmark_parser_feed(parser, bytes.constData(), static_cast<size_t>(bytes.size()));
    // The tree belongs to the caller and is not freed with the parser, hence the two frees below.
    cmark_node* doc = cmark_parser_finish(parser);
    benchmark::DoNotOptimize(doc);
    cmark_node_free(doc);
    cmark_parser_free(parser);
}

void JSONRead(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(PageJSON::parseObject(fixture().json));
}
BENCHMARK(JSONRead)->Unit(benchmark::kMillisecond);

void AttributedTextFromJSON(benchmark::State& state)
{
    // Takes the same arguments as the fixture's constructor, so this times the making of the very
    // text that JSONWrite starts from.
    for (auto _ : state) benchmark::DoNotOptimize(PageDocument::attributedText(fixture().document, {}, true, false));
}
BENCHMARK(AttributedTextFromJSON)->Unit(benchmark::kMillisecond);

void JSONWrite(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(PageDocument::json(fixture().text, ItemLookup::none()));
}
BENCHMARK(JSONWrite)->Unit(benchmark::kMillisecond);

void MarkdownExport(benchmark::State& state)
{
    // Starts from the JSON text and not from the parsed object, so reading the JSON is part of
    // this time.
    for (auto _ : state) benchmark::DoNotOptimize(PageMarkdown::markdown(fixture().json));
}
BENCHMARK(MarkdownExport)->Unit(benchmark::kMillisecond);

// Markdown to the page's stored text, as a page made from Markdown is saved.
void MarkdownImport(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(PageMarkdown::documentJSON(fixture().markdown));
}
BENCHMARK(MarkdownImport)->Unit(benchmark::kMillisecond);

// Markdown to the document's values, as a paste or a merge takes it.
void MarkdownImportValues(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(PageMarkdown::document(fixture().markdown));
}
BENCHMARK(MarkdownImportValues)->Unit(benchmark::kMillisecond);

void CmarkGfmParse(benchmark::State& state)
{
    for (auto _ : state) cmarkParse(fixture().markdownBytes);
}
BENCHMARK(CmarkGfmParse)->Unit(benchmark::kMillisecond);

// The mean of five runs in seconds: dividing by 5e9 both averages and converts, so 200,000,000 ns
// in all gives 0.04.
double seconds(const std::function<void()>& body)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 5; ++i) body();
    return timer.nsecsElapsed() / 5e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Built here, before any benchmark runs, so that the first one to use it is not charged for
    // it.
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    // By turns, so that a spell of load on the machine falls on both.
    double ours = 0, values = 0, theirs = 0;
    // Each sum gathers five means of five runs, 25 runs for each contender. Dividing a sum by 5
    // and multiplying by 1e3 gives milliseconds: 0.2 becomes 40 ms. The ratios need no such
    // division, as both sums cover the same number of rounds.
    for (int round = 0; round < 5; ++round) {
        ours += seconds([] { PageMarkdown::documentJSON(fixture().markdown); });
        values += seconds([] { PageMarkdown::document(fixture().markdown); });
        theirs += seconds([] { cmarkParse(fixture().markdownBytes); });
    }
    std::printf("markdown import / cmark-gfm parse: %.1fx (%.1f ms / %.1f ms, %lld bytes); to values %.1fx (%.1f ms)\n",
                ours / theirs, ours / 5 * 1e3, theirs / 5 * 1e3, static_cast<long long>(fixture().markdownBytes.size()),
                values / theirs, values / 5 * 1e3);
    // Only the import to the stored page is held to an aim; the row for the values has "-" in its
    // place.
    bench::tableRow("Markdown import, to the stored page", "cmark-gfm", ours / 5 * 1e3, theirs / 5 * 1e3, "at most 1");
    bench::tableRow("Markdown import, to the document's values", "cmark-gfm", values / 5 * 1e3, theirs / 5 * 1e3, "-");
    benchmark::Shutdown();
    return 0;
}
