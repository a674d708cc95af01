#pragma once

#include "library/Node.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <optional>

namespace corbelia {

class Library;

// The process-wide model of the full-window viewer: which item it shows,
// the page and phrase to go to, where it grows from, and the per-item count
// of spots asked for, which viewers build into the identity of their reveal
// work so that asking for the same spot again repeats it. Observed values
// notify only on a real change. Main thread only.
class Viewer : public QObject {
    Q_OBJECT
public:
    static Viewer& shared();

    const std::optional<Node>& node() const { return m_node; }
    bool isOpen() const { return m_node.has_value(); }
    const std::optional<int>& page() const { return m_page; }
    const QHash<QString, int>& asks() const { return m_asks; }
    int asks(const QString& id) const { return m_asks.value(id, 0); }
    const std::optional<QString>& find() const { return m_find; }
    const std::optional<QPointF>& origin() const { return m_origin; }
    bool routed() const { return m_routed; }
    bool replacing() const { return m_replacing; }
    bool ringsPage() const { return m_ringsPage; }
    bool justClosed() const { return m_justClosed; }

    // Direct writes, for the panes (which bump `asks` and set `page` for an
    // item shown full-window); everyone else goes through open.
    void setPage(std::optional<int> page);
    void bumpAsks(const QString& id);

    void open(const Node& node, std::optional<int> page, const std::optional<QString>& find,
              const std::optional<QPointF>& origin, bool routed, bool ringsPage);
    void close();
    void dismiss();

    // Trimmed of white space and line breaks, cut to 200 characters, none
    // when empty.
    static std::optional<QString> normalisedFind(const std::optional<QString>& phrase);

    // Takes an item out of the library's trash when its file exists again.
    static void putBackIfFound(Library& library, const QString& id);

Q_SIGNALS:
    void nodeChanged();
    void pageChanged();
    void asksChanged();
    void findChanged();
    void originChanged();
    void routedChanged();
    void ringsPageChanged();

private:
    Viewer() = default;
    void setNode(const std::optional<Node>& node);
    std::optional<Node> m_node;
    std::optional<int> m_page;
    QHash<QString, int> m_asks;
    std::optional<QString> m_find;
    std::optional<QPointF> m_origin;
    bool m_routed = false;
    bool m_replacing = false;
    bool m_ringsPage = true;
    bool m_justClosed = false;
};

} // namespace corbelia
