#pragma once

#include "library/Node.h"

#include <QWidget>

class QPainter;

namespace corbelia {

// The small icon of an item's kind: a folder, a page, a saved website, or a
// file by its type glyph, in the grey of secondary text. Callers frame it.
class ItemKindIcon : public QWidget {
    Q_OBJECT
public:
    explicit ItemKindIcon(const Node& node, QWidget* parent = nullptr);
    static void paint(QPainter& painter, const QRectF& box, const Node& node);
    // The type a file's glyph is chosen by: its stored type unless that is
    // empty or "application/octet-stream", else its title's extension.
    static QString glyphType(const Node& node);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Node m_node;
};

} // namespace corbelia
