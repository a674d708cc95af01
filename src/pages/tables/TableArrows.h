#pragma once

#include <QObject>

namespace corbelia {

class PageTextView;

// The arrows of page text step into a table next to the caret's line: down
// from the line above, or right at its end, enters the first cell; up from
// the line below enters its last row, and left at its start the last cell.
// Installed on a page the first time it shows a table.
class TableArrows : public QObject {
    Q_OBJECT
public:
    static void install(PageTextView& page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TableArrows(PageTextView& page);
    PageTextView& m_page;
};

} // namespace corbelia
