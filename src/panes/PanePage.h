#pragma once

#include "library/Node.h"

#include <QWidget>

namespace corbelia {

class Library;
class PageColumn;

// A page inside a pane: the page's column, with room at its top for the
// pane's header when the header floats over the page. The page is the
// library's given, which outlives the pane.
class PanePage : public QWidget {
    Q_OBJECT
public:
    PanePage(Library& library, const Node& node, bool floating, QWidget* parent = nullptr);
    PageColumn* column() const { return m_column; }
    static double findTop(bool floating) { return floating ? 66 : 13.2; }
    static double veilHeight(bool floating) { return floating ? 70.4 : 22; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    PageColumn* m_column;
};

} // namespace corbelia
