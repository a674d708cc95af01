#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include "office/ReadBudget.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace corbelia {

// The XML element tree the Office readers work on. Element and attribute
// names are stored in a canonical qualified form chosen by namespace URI, so
// readers match "w:p" or "a:srgbClr" as plain strings whatever prefixes the
// producer wrote, and strict and transitional files read alike. A tree is
// built once by a parse and only read afterwards, so it may be shared across
// threads. Trees are never deeper than maxDepth, and are freed without
// recursion.
class ZipArchive;

class XNode {
public:
    // How names are made canonical: the prefix table by namespace URI and
    // what a namespace outside it or an unbound prefix becomes. The Word
    // readers and the presentation reader use two fixed schemes.
    struct Naming {
        QHash<QString, QString> prefixes;
        bool unknownAsQuestionMark = false; // "?:local" instead of "{uri}local"
        bool unboundKeepsPrefix = false;    // "x:local" as written instead of "local"
        bool keepPartialTree = false;       // broken XML keeps the elements started so far
        static const Naming& word();
        static const Naming& deck();
    };

    // Elements nested deeper than this make the whole parse fail (and
    // refuse the file's budget): no real document comes near it, and every
    // walk over a tree may then recurse safely.
    static constexpr int maxDepth = 256;

    explicit XNode(QString name = {}) : name(std::move(name)) {}
    XNode(const XNode&) = default;
    XNode(XNode&&) = default;
    XNode& operator=(const XNode&) = default;
    XNode& operator=(XNode&&) = default;
    ~XNode();

    QString name;
    QHash<QString, QString> attrs;
    std::vector<std::shared_ptr<XNode>> children;
    QString text;

    // The root element, or null. Ill-formed XML gives null unless the
    // document element had closed before the error (or, under a naming that
    // keeps partial trees, any element had started). The bytes and every
    // element are charged to `budget` (a budget of this parse alone when
    // none is given); a parse that spends it, or nests past maxDepth, gives
    // null whatever the naming.
    static std::shared_ptr<XNode> parse(const QByteArray& bytes, const Naming& naming = Naming::word(),
                                        ReadBudget* budget = nullptr);
    // The same of a ZIP entry's bytes, inflated a piece at a time as they
    // are parsed, so that the part is never held whole beside its tree.
    // Null as well when the entry is missing or damaged, or inflates past
    // `limit` bytes (then `overLimit` is set, and nothing is inflated).
    static std::shared_ptr<XNode> parse(const ZipArchive& zip, const QString& path, qint64 limit,
                                        const Naming& naming = Naming::word(), ReadBudget* budget = nullptr,
                                        bool* overLimit = nullptr);
    // Reports each finished element whose name is in `names` (outermost
    // only); `each` returns false to stop. True when the parse ran to the end
    // or was stopped; false for broken XML or nesting past maxDepth (which
    // refuses `budget`). Only the bytes are charged: what the caller keeps of
    // each element is its own to count. One reported element that holds more
    // elements than a whole tree may stops the stream and refuses `budget`.
    static bool stream(const QByteArray& bytes, const std::set<QString>& names,
                       const std::function<bool(std::shared_ptr<XNode>)>& each,
                       const Naming& naming = Naming::word(), ReadBudget* budget = nullptr);

    // Reports, in document order, each finished child of a ZIP entry's
    // document element, except the first one named `opened` (a Word
    // document's body), whose own children are reported instead, with
    // `inside` true. The entry is inflated a piece at a time and every
    // element is charged to `budget` as a parse charges it, but only the
    // element being built is held: a part at its cap is read in the memory
    // of its largest child. `each` returns false to stop. True when the
    // entry was read to its end (or its document element had closed before
    // the XML broke) or was stopped; false when it is missing, past `limit`,
    // damaged, broken, nested past maxDepth or spends the budget.
    static bool streamChildren(const ZipArchive& zip, const QString& path, qint64 limit, const QString& opened,
                               const std::function<bool(std::shared_ptr<XNode> element, bool inside)>& each,
                               const Naming& naming = Naming::word(), ReadBudget* budget = nullptr);

    // Reads the XML through without keeping anything, charging its bytes and
    // elements to `budget`: false when it nests past maxDepth or spends the
    // budget. Broken XML is not a refusal.
    static bool measure(const QByteArray& bytes, ReadBudget& budget);
    // The same of a ZIP entry, inflated a piece at a time and each piece
    // charged as it comes, so that only a piece is ever held and reading
    // stops as soon as the budget is spent. An entry that is missing or
    // cannot be inflated is no refusal, nor is one damaged past where it
    // was read to.
    static bool measure(const ZipArchive& zip, const QString& path, ReadBudget& budget);

    const XNode* child(const QString& name) const;
    std::vector<const XNode*> childrenNamed(const QString& name) const;
    std::vector<const XNode*> descendants(const QString& name) const;
    // Follows child() once per "/"-separated segment; an empty path is the node.
    const XNode* find(const QString& path) const;
    QString allText() const;

    std::optional<QString> attr(const QString& name) const;
    std::optional<qint64> integer(const QString& name) const;
    std::optional<double> number(const QString& name) const;
    std::optional<bool> flag(const QString& name) const;

    static QString canonicalName(const QString& written, const QHash<QString, QString>& scope, bool attribute,
                                 const Naming& naming);

};

// Resolves a package relationship target against the folder of the part
// that holds it; the result has no leading "/" and never climbs above the
// package root.
QString resolvePartPath(const QString& target, const QString& base);

} // namespace corbelia
