#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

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
// threads.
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

    explicit XNode(QString name = {}) : name(std::move(name)) {}

    QString name;
    QHash<QString, QString> attrs;
    std::vector<std::shared_ptr<XNode>> children;
    QString text;

    // The root element, or null. Ill-formed XML gives null unless the
    // document element had closed before the error (or, under a naming that
    // keeps partial trees, any element had started).
    static std::shared_ptr<XNode> parse(const QByteArray& bytes, const Naming& naming = Naming::word());
    // Reports each finished element whose name is in `names` (outermost
    // only); `each` returns false to stop. True when the parse ran to the end
    // or was stopped.
    static bool stream(const QByteArray& bytes, const std::set<QString>& names,
                       const std::function<bool(std::shared_ptr<XNode>)>& each,
                       const Naming& naming = Naming::word());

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

private:
    void collect(const QString& name, std::vector<const XNode*>& out) const;
};

// Resolves a package relationship target against the folder of the part
// that holds it; the result has no leading "/" and never climbs above the
// package root.
QString resolvePartPath(const QString& target, const QString& base);

} // namespace corbelia
