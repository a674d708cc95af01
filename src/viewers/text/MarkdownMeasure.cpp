/*
 * Predicts a card's height by building a DocBlockView for each row, as MarkdownRows does, and
 * adding up the heights without painting; registerWithPages stores the function's address in the
 * slot EmbedMeasure offers.
 */
#include "viewers/text/MarkdownMeasure.h"

#include "pages/document/EmbedMeasure.h"
#include "pages/document/MarkdownBlocks.h"
#include "viewers/documents/DocBlockView.h"
#include "viewers/documents/DocFlow.h"
#include "viewers/documents/DocStyle.h"

#include <QUrl>

namespace corbelia::MarkdownMeasure {

std::optional<double> measure(const QString& text, const QString& path, double column) {
    const std::vector<DocFlow::Row> rows = DocFlow::rows(MarkdownBlocks::blocks(text, QUrl::fromLocalFile(path)));
    if (rows.empty()) return 105.6;
    DocBlockView::Context context;
    context.style = DocStyle{.size = 15, .line = 1.7, .weight = 0, .color = QColor(28, 28, 30), .markdown = true};
    // The view takes an unscaled width, so a column of 660 becomes 600 here. Its height() comes
    // back scaled, which is why only the gap is multiplied in the sum.
    context.width = column / 1.1;
    context.s = 1.1;
    context.afterSection = false;
    double h = 52.8;
    for (const DocFlow::Row& row : rows)
        h += row.gap * 1.1 + DocBlockView(row.block, context).height();
    return h + 52.8;
}

void registerWithPages() {
    EmbedMeasure::markdownMeasure() = &measure;
}

} // namespace corbelia::MarkdownMeasure
