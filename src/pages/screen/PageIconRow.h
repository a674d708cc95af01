#pragma once

#include "library/Node.h"

#include <QWidget>
#include <functional>
#include <optional>

class QGraphicsOpacityEffect;

namespace corbelia {

class GlassButton;
class Library;

// Whether an icon value can be drawn: one emoji, or a symbol name the
// symbol table knows.
bool isShowablePageIcon(const QString& icon);
// Draws a page icon (an emoji or a symbol name) into a square.
void paintPageIcon(QPainter& painter, const QRectF& box, const QString& icon);

// The strip between a page's cover and its title: the page's icon, which
// opens the icon picker to change it, or an "Add icon" button that shows
// while the pointer is over the header. On a locked page, the bare icon.
// The icon is read from and set in the library given, which outlives the row.
class PageIconRow : public QWidget {
    Q_OBJECT
public:
    PageIconRow(Library& library, Node node, QWidget* parent = nullptr);

    void setEditable(bool editable);
    void setHeaderHovered(bool hovered);
    QString menuID() const { return QStringLiteral("page-icon:") + m_node.id; }
    // The icon shown now, read from the library.
    std::optional<QString> icon() const;
    bool addShown() const;
    QWidget* button() const;
    void toggleMenu();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    Library& m_library;
    Node m_node;
    bool m_editable = true;
    bool m_headerHovered = false;
    GlassButton* m_add;
    QGraphicsOpacityEffect* m_addFade;
    GlassButton* m_change;
};

} // namespace corbelia
