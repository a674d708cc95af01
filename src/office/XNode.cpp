#include "office/XNode.h"

#include "platform/ZipArchive.h"

#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <limits>

namespace corbelia {

namespace {

QHash<QString, QString> wordPrefixes()
{
    return {
        {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", "w"},
        {"http://purl.oclc.org/ooxml/wordprocessingml/main", "w"},
        {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", "r"},
        {"http://purl.oclc.org/ooxml/officeDocument/relationships", "r"},
        {"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing", "wp"},
        {"http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing", "wp"},
        {"http://schemas.openxmlformats.org/drawingml/2006/main", "a"},
        {"http://purl.oclc.org/ooxml/drawingml/main", "a"},
        {"http://schemas.openxmlformats.org/drawingml/2006/picture", "pic"},
        {"http://purl.oclc.org/ooxml/drawingml/picture", "pic"},
        {"http://schemas.openxmlformats.org/package/2006/content-types", "content-types"},
        {"http://schemas.openxmlformats.org/package/2006/relationships", "relationships"},
        {"http://schemas.openxmlformats.org/markup-compatibility/2006", "mc"},
        {"http://schemas.openxmlformats.org/officeDocument/2006/math", "m"},
        {"http://purl.oclc.org/ooxml/officeDocument/math", "m"},
        {"urn:schemas-microsoft-com:vml", "v"},
        {"urn:schemas-microsoft-com:office:word", "office-word"},
        {"urn:schemas-microsoft-com:office:office", "o"},
        {"http://schemas.microsoft.com/office/word/2010/wordml", "wordml"},
        {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", "x"},
        {"http://purl.oclc.org/ooxml/spreadsheetml/main", "x"},
    };
}

QHash<QString, QString> deckPrefixes()
{
    return {
        {"http://schemas.openxmlformats.org/presentationml/2006/main", "p"},
        {"http://purl.oclc.org/ooxml/presentationml/main", "p"},
        {"http://schemas.microsoft.com/office/drawing/2008/diagram", "p"},
        {"http://schemas.openxmlformats.org/drawingml/2006/main", "a"},
        {"http://purl.oclc.org/ooxml/drawingml/main", "a"},
        {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", "r"},
        {"http://purl.oclc.org/ooxml/officeDocument/relationships", "r"},
        {"http://schemas.openxmlformats.org/markup-compatibility/2006", "mc"},
        {"http://schemas.openxmlformats.org/package/2006/relationships", "rel"},
        {"http://schemas.openxmlformats.org/officeDocument/2006/math", "m"},
        {"http://purl.oclc.org/ooxml/officeDocument/math", "m"},
        {"http://schemas.microsoft.com/office/drawing/2010/main", "a14"},
        {"http://schemas.openxmlformats.org/drawingml/2006/diagram", "dgm"},
        {"http://purl.oclc.org/ooxml/drawingml/diagram", "dgm"},
        {"http://schemas.openxmlformats.org/drawingml/2006/chart", "c"},
        {"http://purl.oclc.org/ooxml/drawingml/chart", "c"},
        {"http://schemas.openxmlformats.org/drawingml/2006/picture", "pic"},
        {"http://purl.oclc.org/ooxml/drawingml/picture", "pic"},
    };
}

// A stream reader handed the document a piece at a time: given it whole, it
// would decode all of it at once and hold a large part twice over, as bytes
// and as text. The pieces come from the bytes in memory or from an entry
// inflated as it is read.
class PiecewiseXml : public QXmlStreamReader {
public:
    // The next piece; empty at the end, none when the source is damaged.
    using Source = std::function<std::optional<QByteArray>()>;

    explicit PiecewiseXml(Source source) : m_source(std::move(source))
    {
        setNamespaceProcessing(false);
        feed();
    }

    // The next token, fed more of the document whenever the reader runs dry.
    TokenType next()
    {
        for (;;) {
            const TokenType token = readNext();
            if (token != Invalid || error() != PrematureEndOfDocumentError || m_ended)
                return token;
            feed();
        }
    }

    // The source broke off: whatever was read is not the document.
    bool broken() const { return m_broken; }

    static constexpr qsizetype piece = 1 << 20;

    static Source slices(const QByteArray& bytes)
    {
        return [&bytes, fed = qsizetype(0)]() mutable -> std::optional<QByteArray> {
            const qsizetype n = std::min<qsizetype>(piece, bytes.size() - fed);
            const qsizetype at = fed;
            fed += n;
            return bytes.mid(at, n);
        };
    }

private:
    void feed()
    {
        const std::optional<QByteArray> more = m_source();
        m_broken = !more;
        m_ended = !more || more->isEmpty();
        if (!m_ended)
            addData(*more);
    }

    Source m_source;
    bool m_ended = false;
    bool m_broken = false;
};

// The event loop both parse forms share: scopes of namespace bindings, one
// per open element above a base scope, and the canonical node of each start.
class Reader {
public:
    // `countsElements` false: the caller bounds the elements it keeps, and
    // only the bytes and the depth are the budget's.
    Reader(PiecewiseXml::Source source, qint64 size, const XNode::Naming& naming, ReadBudget& budget,
           bool countsElements = true)
        : m_xml(std::move(source)), m_naming(naming), m_budget(budget), m_countsElements(countsElements)
    {
        m_scopes.push_back({});
        m_failed = !m_budget.chargeBytes(size);
    }
    Reader(const QByteArray& bytes, const XNode::Naming& naming, ReadBudget& budget, bool countsElements = true)
        : Reader(PiecewiseXml::slices(bytes), bytes.size(), naming, budget, countsElements)
    {
    }

    // The budget ran out or an element nested too deep: the parse stopped.
    bool refused() const { return m_failed; }
    bool broken() const { return m_xml.broken(); }

    template <typename Start, typename End, typename Text>
    bool run(Start start, End end, Text text)
    {
        if (m_failed)
            return false;
        while (!m_xml.atEnd()) {
            switch (m_xml.next()) {
            case QXmlStreamReader::StartElement: {
                if (int(m_scopes.size()) > XNode::maxDepth) {
                    m_budget.refuse();
                    m_failed = true;
                    return false;
                }
                const QXmlStreamAttributes attributes = m_xml.attributes();
                bool declares = false;
                for (const QXmlStreamAttribute& a : attributes)
                    declares = declares || isDeclaration(a.qualifiedName());
                if (declares) {
                    QHash<QString, QString> scope = m_scopes.back();
                    for (const QXmlStreamAttribute& a : attributes) {
                        const QStringView qn = a.qualifiedName();
                        if (qn == QLatin1String("xmlns"))
                            scope.insert(QString(), a.value().toString());
                        else if (qn.startsWith(QLatin1String("xmlns:")))
                            scope.insert(qn.mid(6).toString(), a.value().toString());
                    }
                    m_scopes.push_back(std::move(scope));
                    forgetNames();
                } else {
                    m_scopes.push_back(m_scopes.back());
                }
                m_declares.push_back(declares);
                const QString name = canonical(m_xml.qualifiedName(), false);
                const bool go = start(name, [&] {
                    if (m_countsElements && !m_budget.chargeElements(1)) {
                        m_failed = true;
                        return std::shared_ptr<XNode>();
                    }
                    auto node = std::make_shared<XNode>(name);
                    for (const QXmlStreamAttribute& a : attributes) {
                        const QStringView qn = a.qualifiedName();
                        if (isDeclaration(qn))
                            continue;
                        node->attrs.insert(canonical(qn, true), a.value().toString());
                    }
                    return node;
                });
                if (m_failed)
                    return false;
                if (!go)
                    return true;
                break;
            }
            case QXmlStreamReader::EndElement:
                if (m_scopes.size() >= 2) {
                    m_scopes.pop_back();
                    if (m_declares.back())
                        forgetNames();
                    m_declares.pop_back();
                }
                if (!end())
                    return true;
                break;
            case QXmlStreamReader::Characters:
                text(m_xml.text().toString());
                break;
            case QXmlStreamReader::EntityReference:
                // Undeclared or external entities are never expanded.
                break;
            default:
                break;
            }
        }
        return !m_xml.hasError();
    }

private:
    static bool isDeclaration(QStringView qualified)
    {
        return qualified == QLatin1String("xmlns") || qualified.startsWith(QLatin1String("xmlns:"));
    }

    // The canonical form of a name as written, under the innermost scope.
    // A document writes a few dozen names over and over under the same
    // bindings, so each is worked out once per scope and then looked up by
    // the reader's own characters, without a copy.
    QString canonical(QStringView written, bool attribute)
    {
        QHash<QString, QString>& known = attribute ? m_attributeNames : m_elementNames;
        const QString key = QString::fromRawData(written.data(), written.size());
        const auto found = known.constFind(key);
        if (found != known.constEnd())
            return *found;
        const QString copy = written.toString();
        const QString name = shared(XNode::canonicalName(copy, m_scopes.back(), attribute, m_naming));
        known.insert(copy, name);
        return name;
    }
    // The bindings changed: names written from here on may mean others.
    void forgetNames()
    {
        m_elementNames.clear();
        m_attributeNames.clear();
    }

    // One copy of each name for the whole tree: elements share it rather
    // than each holding its own.
    QString shared(const QString& name)
    {
        const auto found = m_names.constFind(name);
        if (found != m_names.constEnd())
            return *found;
        m_names.insert(name);
        return name;
    }

    PiecewiseXml m_xml;
    const XNode::Naming& m_naming;
    ReadBudget& m_budget;
    std::vector<QHash<QString, QString>> m_scopes;
    std::vector<bool> m_declares; // whether each open element bound a prefix
    QSet<QString> m_names;
    QHash<QString, QString> m_elementNames, m_attributeNames;
    bool m_countsElements = true;
    bool m_failed = false;
};

} // namespace

const XNode::Naming& XNode::Naming::word()
{
    static const Naming naming{wordPrefixes(), false, false, false};
    return naming;
}

const XNode::Naming& XNode::Naming::deck()
{
    static const Naming naming{deckPrefixes(), true, true, true};
    return naming;
}

QString XNode::canonicalName(const QString& written, const QHash<QString, QString>& scope, bool attribute,
                             const Naming& naming)
{
    const qsizetype colon = written.indexOf(QLatin1Char(':'));
    QString prefix;
    QString local = written;
    if (colon > 0 && colon + 1 < written.size()) {
        prefix = written.left(colon);
        local = written.mid(colon + 1);
    } else if (colon >= 0) {
        // One empty piece is dropped: the name counts as unprefixed.
        local = colon == 0 ? written.mid(1) : written.left(colon);
    }
    QString uri;
    if (!prefix.isEmpty()) {
        if (prefix == QLatin1String("xml")) {
            uri = QStringLiteral("http://www.w3.org/XML/1998/namespace");
        } else {
            const auto bound = scope.constFind(prefix);
            if (bound == scope.constEnd())
                return naming.unboundKeepsPrefix ? written : local;
            uri = *bound;
        }
    } else {
        if (attribute)
            return written;
        uri = scope.value(QString());
        if (uri.isEmpty())
            return written;
    }
    if (uri.isEmpty())
        return local;
    const auto found = naming.prefixes.constFind(uri);
    if (found != naming.prefixes.constEnd())
        return *found + QLatin1Char(':') + local;
    if (naming.unknownAsQuestionMark)
        return QStringLiteral("?:") + local;
    return QLatin1Char('{') + uri + QLatin1Char('}') + local;
}

XNode::~XNode()
{
    // A deep tree freed by the nodes' own destructors would recurse once per
    // level; the children of each node that dies here are taken over
    // instead, so freeing uses a list rather than the stack.
    std::vector<std::shared_ptr<XNode>> pending = std::move(children);
    children.clear();
    while (!pending.empty()) {
        std::shared_ptr<XNode> node = std::move(pending.back());
        pending.pop_back();
        if (node.use_count() == 1) {
            for (auto& child : node->children)
                pending.push_back(std::move(child));
            node->children.clear();
        }
    }
}

namespace {

std::shared_ptr<XNode> tree(Reader& reader, const XNode::Naming& naming)
{
    std::shared_ptr<XNode> root;
    std::vector<XNode*> stack;
    const bool ok = reader.run(
        [&](const QString&, auto make) {
            auto node = make();
            if (!node)
                return false;
            if (!stack.empty())
                stack.back()->children.push_back(node);
            else if (!root)
                root = node;
            else
                return true; // a second document element is an error the reader reports
            stack.push_back(node.get());
            return true;
        },
        [&] {
            if (!stack.empty())
                stack.pop_back();
            return true;
        },
        [&](const QString& text) {
            if (!stack.empty())
                stack.back()->text += text;
        });
    if (reader.refused() || reader.broken())
        return nullptr;
    if (ok || naming.keepPartialTree)
        return root;
    return root && stack.empty() ? root : nullptr;
}

// The pieces of a ZIP entry as it inflates: none when the entry is missing
// or damaged, or inflates past `limit` (then `over` is set).
std::optional<PiecewiseXml::Source> entrySource(const ZipArchive& zip, const QString& path, qint64 limit,
                                                qint64& length, bool& over)
{
    auto pieces = std::make_shared<ZipArchive::Pieces>(zip, path, limit + 1);
    over = pieces->valid() && pieces->length() > limit;
    if (!pieces->valid() || over)
        return std::nullopt;
    length = pieces->length();
    return [pieces] { return pieces->next(PiecewiseXml::piece); };
}

// The element a stream is building, outermost first: what starts or is
// written inside it joins it, and it is handed on once it closes.
class Building {
public:
    bool empty() const { return m_stack.empty(); }
    void open(std::shared_ptr<XNode> node)
    {
        if (!m_stack.empty())
            m_stack.back()->children.push_back(node);
        m_stack.push_back(std::move(node));
    }
    // The outermost element once it closes; null while it is still open.
    std::shared_ptr<XNode> close()
    {
        std::shared_ptr<XNode> done = std::move(m_stack.back());
        m_stack.pop_back();
        return m_stack.empty() ? done : nullptr;
    }
    void text(const QString& text)
    {
        if (!m_stack.empty())
            m_stack.back()->text += text;
    }

private:
    std::vector<std::shared_ptr<XNode>> m_stack;
};

} // namespace

std::shared_ptr<XNode> XNode::parse(const QByteArray& bytes, const Naming& naming, ReadBudget* budget)
{
    ReadBudget own;
    Reader reader(bytes, naming, budget ? *budget : own);
    return tree(reader, naming);
}

std::shared_ptr<XNode> XNode::parse(const ZipArchive& zip, const QString& path, qint64 limit, const Naming& naming,
                                    ReadBudget* budget, bool* overLimit)
{
    qint64 length = 0;
    bool over = false;
    auto source = entrySource(zip, path, limit, length, over);
    if (overLimit)
        *overLimit = over;
    if (!source)
        return nullptr;
    ReadBudget own;
    Reader reader(std::move(*source), length, naming, budget ? *budget : own);
    return tree(reader, naming);
}

bool XNode::stream(const QByteArray& bytes, const std::set<QString>& names,
                   const std::function<bool(std::shared_ptr<XNode>)>& each, const Naming& naming,
                   ReadBudget* budget)
{
    // The elements of a stream are let go as they are reported, so the
    // file's budget is charged the bytes only; one reported element may hold
    // no more elements than a whole tree may.
    ReadBudget own;
    ReadBudget& spend = budget ? *budget : own;
    Building building;
    bool stopped = false;
    qint64 held = 0;
    bool overflowed = false;
    Reader reader(bytes, naming, spend, false);
    const bool ok = reader.run(
        [&](const QString& name, auto make) {
            if (building.empty() && !names.count(name))
                return true;
            if (building.empty())
                held = 0;
            if (++held > ReadBudget::defaultElements) {
                spend.refuse();
                overflowed = true;
                return false;
            }
            auto node = make();
            if (!node)
                return false;
            building.open(std::move(node));
            return true;
        },
        [&] {
            if (building.empty())
                return true;
            std::shared_ptr<XNode> done = building.close();
            if (done && !each(std::move(done))) {
                stopped = true;
                return false;
            }
            return true;
        },
        [&](const QString& text) { building.text(text); });
    if (reader.refused() || overflowed)
        return false;
    return stopped || ok;
}

bool XNode::streamChildren(const ZipArchive& zip, const QString& path, qint64 limit, const QString& opened,
                           const std::function<bool(std::shared_ptr<XNode>, bool)>& each, const Naming& naming,
                           ReadBudget* budget)
{
    qint64 length = 0;
    bool over = false;
    auto source = entrySource(zip, path, limit, length, over);
    if (!source)
        return false;
    ReadBudget own;
    Reader reader(std::move(*source), length, naming, budget ? *budget : own);
    // The document element and the opened one are charged but never kept.
    Building building;
    int depth = 0;
    bool inside = false, openedSeen = false, rootClosed = false, stopped = false;
    const bool ok = reader.run(
        [&](const QString&, auto make) {
            auto node = make();
            if (!node)
                return false;
            ++depth;
            if (building.empty() && depth == 1)
                return true;
            if (building.empty() && depth == 2 && !openedSeen && node->name == opened) {
                openedSeen = inside = true;
                return true;
            }
            building.open(std::move(node));
            return true;
        },
        [&] {
            const int closing = depth--;
            if (building.empty()) {
                if (closing == 2)
                    inside = false;
                rootClosed = rootClosed || closing == 1;
                return true;
            }
            std::shared_ptr<XNode> done = building.close();
            if (done && !each(std::move(done), inside)) {
                stopped = true;
                return false;
            }
            return true;
        },
        [&](const QString& text) { building.text(text); });
    if (reader.refused() || reader.broken())
        return false;
    return ok || stopped || rootClosed;
}

namespace {

// Counts the elements and the depth of the XML the reader is handed,
// charging each element as it starts: false once the budget is spent or an
// element nests past maxDepth.
bool countElements(PiecewiseXml& xml, ReadBudget& budget)
{
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.next()) {
        case QXmlStreamReader::StartElement:
            if (++depth > XNode::maxDepth) {
                budget.refuse();
                return false;
            }
            if (!budget.chargeElements(1))
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return !budget.spent();
}

} // namespace

bool XNode::measure(const QByteArray& bytes, ReadBudget& budget)
{
    if (!budget.chargeBytes(bytes.size()))
        return false;
    PiecewiseXml xml(PiecewiseXml::slices(bytes));
    return countElements(xml, budget);
}

bool XNode::measure(const ZipArchive& zip, const QString& path, ReadBudget& budget)
{
    ZipArchive::Pieces pieces(zip, path);
    if (!pieces.valid())
        return !budget.spent();
    // Each piece is charged as it inflates, so a part that spends the budget
    // early stops there, however long it is and whatever lies past that.
    PiecewiseXml xml([&]() -> std::optional<QByteArray> {
        std::optional<QByteArray> piece = pieces.next(PiecewiseXml::piece);
        if (piece && !budget.chargeBytes(piece->size()))
            return std::nullopt;
        return piece;
    });
    return countElements(xml, budget);
}

const XNode* XNode::child(const QString& name) const
{
    for (const auto& c : children)
        if (c->name == name)
            return c.get();
    return nullptr;
}

std::vector<const XNode*> XNode::childrenNamed(const QString& name) const
{
    std::vector<const XNode*> out;
    for (const auto& c : children)
        if (c->name == name)
            out.push_back(c.get());
    return out;
}

namespace {

// Every descendant of `node` in document order, each handed to `visit`,
// walked with a list of pending nodes rather than by recursion.
template <typename Visit>
void eachDescendant(const XNode& node, Visit visit)
{
    std::vector<const XNode*> pending;
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
        pending.push_back(it->get());
    while (!pending.empty()) {
        const XNode* next = pending.back();
        pending.pop_back();
        visit(*next);
        for (auto it = next->children.rbegin(); it != next->children.rend(); ++it)
            pending.push_back(it->get());
    }
}

} // namespace

std::vector<const XNode*> XNode::descendants(const QString& name) const
{
    std::vector<const XNode*> out;
    eachDescendant(*this, [&](const XNode& node) {
        if (node.name == name)
            out.push_back(&node);
    });
    return out;
}

const XNode* XNode::find(const QString& path) const
{
    const XNode* node = this;
    for (const QString& segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        node = node->child(segment);
        if (!node)
            return nullptr;
    }
    return node;
}

QString XNode::allText() const
{
    QString out = text;
    eachDescendant(*this, [&](const XNode& node) { out += node.text; });
    return out;
}

std::optional<QString> XNode::attr(const QString& name) const
{
    const auto it = attrs.constFind(name);
    if (it == attrs.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<qint64> XNode::integer(const QString& name) const
{
    const auto text = attr(name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<double> XNode::number(const QString& name) const
{
    const auto text = attr(name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<bool> XNode::flag(const QString& name) const
{
    const auto text = attr(name);
    if (!text)
        return std::nullopt;
    return *text == QLatin1String("1") || *text == QLatin1String("true") || *text == QLatin1String("on");
}

QString resolvePartPath(const QString& target, const QString& base)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QStringList segments = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& s : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (s == QLatin1String("..")) {
            if (!segments.isEmpty())
                segments.removeLast();
        } else if (s != QLatin1String(".")) {
            segments.append(s);
        }
    }
    return segments.join(QLatin1Char('/'));
}

} // namespace corbelia
