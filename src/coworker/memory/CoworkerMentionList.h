#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <optional>

class QScrollArea;

namespace corbelia {

class ExactColumn;

// The items offered under the coworker's field while an @-mention is typed:
// the rows the mention computed, the highlighted one lit, real pointer
// movement highlighting and a click picking; "Looking…" or "No results"
// when there are none. Keys stay with the field, which routes them to the
// mention. Mount it while the mention's start is set. To readers it is the
// list "Mentions", its highlighted row its focused item.
class CoworkerMentionList : public QWidget {
    Q_OBJECT
public:
    explicit CoworkerMentionList(QWidget* parent = nullptr);
    QString emptyText() const;
    int rowCount() const;
    QSize sizeHint() const override;

    static constexpr double width = 396, maxHeight = 360.8, rowHeight = 39.6, radius = 24.2;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void rebuild();
    void follow();

    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    ExactColumn* m_rows = nullptr;
    QWidget* m_empty = nullptr;
    QList<QWidget*> m_rowViews;
    std::optional<QPointF> m_pointer;
    // The row readers were last told is the focused one.
    QPointer<QWidget> m_told;
};

} // namespace corbelia
