/*
 * Gives the page's column a top offset and veil height that depend on whether the header floats,
 * and stretches it over the whole pane on resize.
 */
#include "panes/PanePage.h"

#include "pages/screen/PageColumn.h"

namespace corbelia {

PanePage::PanePage(Library& library, const Node& node, bool floating, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PanePage"));
    m_column = new PageColumn(library, {node, false, findTop(floating), Qt::white, veilHeight(floating), nullptr},
                              this);
}

void PanePage::resizeEvent(QResizeEvent*)
{
    m_column->setGeometry(rect());
}

} // namespace corbelia
