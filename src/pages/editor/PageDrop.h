#pragma once

#include "library/Node.h"
#include "library/Space.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>
#include <optional>

namespace corbelia {

// Where dropped or pasted blocks land in page text: before or after a
// block, or in place of an empty paragraph.
struct DropSpot {
    int index = 0;                                 // the text index where the blocks go
    std::optional<std::pair<int, int>> replacing;  // an empty paragraph the blocks replace
    double y = 0; // the insertion line's place in the view (0 when taken from the caret)
    bool operator==(const DropSpot&) const = default;
};

// The accent line that shows where a drag would land; never takes the pointer.
class PageDropLine : public QWidget {
public:
    explicit PageDropLine(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The embed block of a library item, pointing at it.
QJsonObject embedNode(const Node& item, const std::optional<Space>& space);
// "/s/" + the space's slug (percent-encoded for a path) + "/n/" + the id.
QString itemHref(const Node& item, const Space& space);

} // namespace corbelia
