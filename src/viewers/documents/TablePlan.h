#pragma once

#include "office/document/DocBlock.h"
#include "viewers/documents/DocStyle.h"

#include <QFont>
#include <functional>
#include <optional>
#include <vector>

namespace corbelia {

// Where the cells of a table go and how wide its columns are: every cell
// placed on a grid with its spans, the header rows counted, and one width
// per column from the narrowest and most comfortable widths of the cells'
// content, fitted to the available width when it can be. A plain value;
// widths are points at scale 1.
class TablePlan {
public:
    struct Slot {
        qint64 row = 0;
        qint64 column = 0;
        qint64 rowSpan = 1;
        qint64 colSpan = 1;
        DocCell cell;
        bool head = false;
    };
    struct Measured {
        double min = 0; // the widest word
        double max = 0; // the widest line
        bool operator==(const Measured&) const = default;
    };
    using Pad = std::function<double(const Slot& slot, qint64 columns)>;
    using Measure = std::function<std::optional<Measured>(const Slot& slot)>;

    TablePlan(const std::vector<DocRow>& rows, bool boxed, double width,
              const std::optional<std::pair<DocStyle, DocStyle>>& styles = std::nullopt, const Pad& pad = {},
              const Measure& measure = {});

    const std::vector<Slot>& slots() const { return m_slots; }
    const std::vector<double>& widths() const { return m_widths; }
    qint64 rowCount() const { return m_rowCount; }
    qint64 headCount() const { return m_headCount; }

    // The width a slot of this plan covers.
    double width(const Slot& slot) const;
    // Widens the columns in proportion until they fill `target`.
    void stretch(double target);

    static Measured measureBlocks(const std::vector<DocBlock>& blocks, const DocStyle& style);
    static Measured measureInlines(const std::vector<DocInline>& inlines, const DocStyle& style);
    static QFont measuringFont(const DocMarks& marks, const DocStyle& style);

private:
    std::vector<Slot> m_slots;
    std::vector<double> m_widths;
    qint64 m_rowCount = 0;
    qint64 m_headCount = 0;
};

} // namespace corbelia
