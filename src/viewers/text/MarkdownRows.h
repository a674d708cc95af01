#pragma once

#include "viewers/documents/DocBlockView.h"
#include "viewers/documents/DocFlow.h"
#include "viewers/documents/TableMeasures.h"
#include "viewers/FileEdit.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

class QTextDocument;
class QVariantAnimation;

namespace corbelia {

// A Markdown file as it reads: its blocks as rows down a reading column,
// links that open (anchors scroll to their heading; web and mail links open;
// anything else is asked about first), the phrase of a find lit in its row.
// It writes its scroll offset to the edit session as the reader's place and
// finds, by paragraph keys, where the same place lies in the file's page
// editor. Main thread only.
class MarkdownRows : public QAbstractScrollArea {
    Q_OBJECT
public:
    MarkdownRows(std::vector<DocFlow::Row> rows, std::vector<QString> keys, FileEdit* edit, QWidget* parent = nullptr);

    const std::vector<DocFlow::Row>& rows() const { return m_rows; }
    // The viewer's ground the rows lie on (white until told).
    void setGround(const QColor& ground);
    const std::vector<QString>& keys() const { return m_keys; }
    // Where each row lies in the scrolled content.
    std::optional<QRectF> rowFrame(int row) const;
    // The first row not wholly above the visible top.
    std::optional<int> topRow() const;
    double top() const;
    // Scrolls so that the row's top lies `dy` above the visible top.
    void showRow(int row, double dy);
    // The row a third of the way down, with the phrase lit in it; placed
    // again after 0.15 s and 0.4 s, while the layout may still settle.
    void revealRow(int row, const std::optional<QString>& phrase);
    // Scrolls the row's top to the visible top, gliding over 0.22 s (at
    // once with reduced motion).
    void glideToRow(int row);
    // The glide running now, if any.
    const QVariantAnimation* glide() const { return m_glide; }
    // The place in an editor's text that matches the reader's top: the
    // start of the paired paragraph and how far the top lies below the row.
    static std::optional<FileEdit::Spot> readingSpot(const QTextDocument& editor, const std::vector<QString>& keys,
                                                     const std::vector<QRectF>& frames, double top);
    std::optional<FileEdit::Spot> readingSpot(const QTextDocument& editor) const;
    std::vector<QRectF> frames() const;
    // The reading column's left edge and width inside `width`.
    static std::pair<double, double> column(double width);
    static constexpr double scale = 1.1;

    // What the rows show to keys and readers, in reading order: each row's
    // texts, pictures and boxes, then its links; `link` is the link's place
    // among `links()`.
    struct Shown {
        int row = 0;
        DocBlockView::Element element;
        std::optional<size_t> link;
    };
    std::vector<Shown> shownElements() const;
    // Where a rectangle of the scrolled content is on the screen.
    QRect screenRect(const QRectF& content) const;
    // The links as Tab stops, in reading order.
    struct LinkStop {
        int row = 0;
        DocBlockView::LinkPlace place;
    };
    const std::vector<LinkStop>& links() const { return m_links; }
    // The link the keyboard is on, while the rows have it.
    std::optional<size_t> focusedLink() const;

Q_SIGNALS:
    // A link that asks before it opens.
    void openRequested(const QString& url);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    bool focusNextPrevChild(bool next) override;

private:
    QColor m_ground = Qt::white;
    struct Laid {
        QRectF rect;
        std::unique_ptr<DocBlockView> view;
    };
    void relayout();
    std::optional<QString> linkAt(QPoint point) const;
    void openLink(const QString& target);
    void placeLit(int row);
    // `tell` false leaves telling readers to the caller.
    void focusLink(std::optional<size_t> link, bool tell = true);

    std::vector<DocFlow::Row> m_rows;
    std::vector<QString> m_keys;
    QPointer<FileEdit> m_edit;
    std::vector<Laid> m_laid;
    RowTableMeasures m_tableMeasures;
    std::optional<std::pair<int, QString>> m_lit;
    QVariantAnimation* m_glide = nullptr;
    std::vector<LinkStop> m_links;
    std::optional<size_t> m_link;
};

} // namespace corbelia
