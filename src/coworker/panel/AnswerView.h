#pragma once

#include "coworker/panel/AnswerBlocks.h"
#include "coworker/panel/InlineFlow.h"

#include <QHash>

namespace corbelia {

// One coworker answer: its markdown cut into blocks, each drawn in the
// panel's style and stacked 11 apart. A block whose id and content stay the
// same keeps its view while the answer grows.
class AnswerView : public AnswerPiece {
    Q_OBJECT
public:
    explicit AnswerView(QWidget* parent = nullptr);
    void setMarkdown(const QString& markdown);
    const QString& markdown() const { return m_markdown; }
    double heightAt(double width) const override;
    double idealWidth() const override;
    void setSelectable(bool on) override;
    const QList<AnswerBlock>& blocks() const { return m_blocks; }
    // The view drawn for each block, in order.
    QList<AnswerPiece*> blockViews() const;

    // A numbered list's marker width for the widest number.
    static double markerWidth(const QList<AnswerBlock::ListItem>& items);
    // The table's columns: which are wide, whether the first wraps.
    struct TableColumns {
        QList<int> lengths;
        QList<bool> wide;
        bool firstWraps = false;
        double natural = 0;
        bool overflows = false;
    };
    static TableColumns tableColumns(const QList<QStringList>& rows, double width);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    AnswerPiece* make(const AnswerBlock& block);
    QString m_markdown;
    QList<AnswerBlock> m_blocks;
    QHash<int, std::pair<AnswerBlock, AnswerPiece*>> m_views;
    bool m_selectable = false;
};

} // namespace corbelia
