#include "search/Graphemes.h"
#include "search/WorkspaceIndex.h"

#include <QSet>

namespace corbelia {

namespace {

constexpr qsizetype chunkLength = 1200;
constexpr qsizetype longestLine = 1800;

// Cuts the lines of segments into pieces of about 1200 characters. Lines
// gathered into one piece are a stretch of the segment's text as it stands,
// joined by its own line feeds, so a piece is kept as the bounds of that
// stretch and copied out once, when it is complete.
class Chunker {
public:
    explicit Chunker(std::vector<WorkspaceIndex::Piece>& out) : m_out(out) {}

    void segment(const WorkspaceIndex::Segment& segment)
    {
        m_page = segment.page;
        m_body = segment.body;
        const QStringView body = m_body;
        qsizetype from = 0;
        while (true) {
            qsizetype at = body.indexOf(u'\n', from);
            while (at > 0 && body[at - 1] == u'\r') at = body.indexOf(u'\n', at + 1);
            const qsizetype end = at < 0 ? body.size() : at;
            line(from, end);
            if (at < 0) break;
            from = at + 1;
        }
        flush();
        m_body = {};
    }

private:
    // The line of the segment's text from `from` to `end`, in UTF-16 units.
    void line(qsizetype from, qsizetype end)
    {
        const QStringView text = m_body.mid(from, end - from);
        const Graphemes g(text);
        qsizetype start = 0; // in characters
        while (g.count() - start > longestLine) {
            const qsizetype lineStart = g.offset(start);
            const qsizetype headEnd = g.offset(start + chunkLength);
            const QStringView head = text.mid(lineStart, headEnd - lineStart);
            qsizetype cut = head.lastIndexOf(u". ");
            if (cut >= 0) {
                cut += 2;
            } else {
                cut = head.lastIndexOf(u' ');
                if (cut < 0) cut = head.size();
            }
            if (cut == 0) cut = head.size();
            flush();
            push(head.left(cut));
            start = g.indexAt(lineStart + cut);
        }
        const qsizetype restFrom = from + g.offset(start);
        const qsizetype length = g.count() - start;
        // A head cut off above flushed what was gathered, so a line joins the
        // gathered stretch only whole, right after the line feed ending it.
        if (m_accFrom == m_accEnd || m_accLength + length > chunkLength) {
            flush();
            m_accFrom = restFrom;
            m_accLength = length;
        } else {
            m_accLength += length;
        }
        m_accEnd = end;
    }

    void push(QStringView text)
    {
        const QStringView body = text.trimmed();
        if (!body.isEmpty()) m_out.push_back({m_page, body.toString()});
    }

    void flush()
    {
        push(m_body.mid(m_accFrom, m_accEnd - m_accFrom));
        m_accFrom = m_accEnd = 0;
        m_accLength = 0;
    }

    std::vector<WorkspaceIndex::Piece>& m_out;
    std::optional<qint64> m_page;
    QStringView m_body;
    // The gathered stretch of m_body; none while the two are equal.
    qsizetype m_accFrom = 0;
    qsizetype m_accEnd = 0;
    qsizetype m_accLength = 0; // characters of its lines, the line feeds between them left out
};

} // namespace

bool WorkspaceIndex::isIgnoredPath(const QString& path)
{
    static const QSet<QString> names = {
        QStringLiteral("node_modules"),     QStringLiteral("site-packages"), QStringLiteral("dist-packages"),
        QStringLiteral("venv"),             QStringLiteral(".venv"),         QStringLiteral("__pycache__"),
        QStringLiteral(".git"),             QStringLiteral("Pods"),          QStringLiteral("DerivedData"),
        QStringLiteral("bower_components"), QStringLiteral(".next"),         QStringLiteral(".tox")};
    for (const QStringView part : QStringView(path).split(u'/', Qt::SkipEmptyParts))
        if (names.contains(part.toString())) return true;
    return false;
}

std::vector<WorkspaceIndex::Piece> WorkspaceIndex::pieces(const QString& text)
{
    std::vector<Piece> out;
    Chunker chunker(out);
    for (const Segment& segment : segments(text)) chunker.segment(segment);
    return out;
}

bool WorkspaceIndex::isProse(const QString& kind, const QString& ext, const std::optional<QString>& source)
{
    if (kind == u"page" || kind == u"link") return true;
    static const QSet<QString> sources = {QStringLiteral("pdf"), QStringLiteral("ocr"), QStringLiteral("caption"),
                                          QStringLiteral("page"), QStringLiteral("link")};
    if (source && sources.contains(*source)) return true;
    static const QSet<QString> extensions = {
        QStringLiteral("docx"), QStringLiteral("doc"),   QStringLiteral("rtf"),      QStringLiteral("odt"),
        QStringLiteral("pptx"), QStringLiteral("key"),   QStringLiteral("pages"),    QStringLiteral("md"),
        QStringLiteral("markdown"), QStringLiteral("txt"), QStringLiteral("tex"), QStringLiteral("html"),
        QStringLiteral("htm")};
    return extensions.contains(ext);
}

QString WorkspaceIndex::chunkTitle(const QString& title, const std::optional<QString>& parentTitle)
{
    if (!parentTitle) return title;
    return title + QStringLiteral(" · ") + *parentTitle;
}

QString WorkspaceIndex::extensionOf(const QString& path)
{
    const QString last = path.section(u'/', -1);
    const qsizetype dot = last.lastIndexOf(u'.');
    return dot < 0 ? QString() : last.mid(dot + 1).toLower();
}

} // namespace corbelia
