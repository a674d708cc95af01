#pragma once

#include "palette/PaletteResults.h"

#include <QList>
#include <QMetaObject>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <vector>

namespace corbelia {

// The painted list inside the results column: a header per group and the
// rows below it, laid out from the palette's groups. Assistive technologies
// read it as a list of its headers and rows (PaletteResults+Accessibility).
// Main thread.
class PaletteResults::List : public QWidget {
public:
    List(Palette& palette, PaletteResults* owner);

    struct Item {
        bool header = false;
        QString groupID;
        QString label;
        int row = -1;
        QRectF rect;
    };

    void layoutItems(double width);
    const std::vector<Item>& items() const { return m_items; }
    Palette& palette() const { return m_palette; }
    // What assistive technologies read for a row: its title, its parent
    // folder, its snippet and its date or page, the drawn parts in order.
    static QString spokenText(const Palette::Row& row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Palette& m_palette;
    PaletteResults* m_owner;
    std::vector<Item> m_items;
    double m_height = 0;
    QList<QMetaObject::Connection> m_lightLinks;
};

// Lets assistive technologies read the list as its headers and rows, and
// tells them when the selection moves to another row; once per process.
// The second is false when nothing was told (no reader listens, the list is
// not shown, or nothing is selected).
void installListAccessibility();
bool listSelectionMoved(PaletteResults::List* list);
// Tells readers the selected row, still selected, now reads otherwise.
bool listSelectionRenamed(PaletteResults::List* list);

} // namespace corbelia
