#pragma once

#include "pages/document/PageHeading.h"

#include <QObject>
#include <optional>
#include <vector>

namespace corbelia {

// Where the reader is among a page's headings. `tops` are the headings'
// tops in the column's content, `offset` the scroll offset, `container`
// the visible height and `content` the content height.
//
// The reading line sits a third of the way down the visible area; when the
// last headings can never reach it by scrolling, it is pushed down towards
// the last heading as the end approaches, so every heading can count as
// read. None without headings.
std::optional<double> readingLine(const std::vector<double>& tops, double offset, double container, double content);
// A fractional heading index: j + f once the line has passed heading j and
// is f of the way into the approach of heading j + 1; -1 before the first.
double outlineProgress(const std::vector<double>& tops, double offset, double container, double content);

// The outline's progress, one per page column. It tells of a change only
// when the value moves by more than 0.002, so scrolling without a visible
// change redraws nothing.
class OutlineProgress : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    double value() const { return m_value; }
    void update(double value);

Q_SIGNALS:
    void changed();

private:
    double m_value = -1;
};

} // namespace corbelia
