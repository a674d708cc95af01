#pragma once

#include <QWidget>
#include <optional>

class QLineEdit;
class QScrollArea;
class QLabel;
class QVariantAnimation;

namespace corbelia {

class DialogCard;
class MoveDialog;

// The Move-to dialog over the whole window: a dimmed backdrop that closes it
// on a click, and the card with its title, close button, search field and
// the list of destinations, by pointer or keys. Its card keeps its top edge
// where it opened while the list shrinks, and grows downward within the
// window.
class MoveDialogLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr double cardWidth = 462;
    static constexpr double listMaxHeight = 246.4;

    explicit MoveDialogLayer(QWidget* parent = nullptr);
    QWidget* card() const;
    QLineEdit* searchField() const { return m_search; }
    const std::optional<int>& highlighted() const { return m_highlighted; }
    // Row labels as shown, in order.
    QStringList rowLabels() const;
    QString message() const;
    QString title() const;

    void submit();
    void activate(int row);
    void hover(int row);
    void arrow(bool down);
    // The card's vertical offset from the centre.
    static double offset(std::optional<double> openHeight, double height, double room);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Row;
    void openChanged();
    void rebuildRows();
    void place();
    void setHighlighted(std::optional<int> row, bool byKeys);

    MoveDialog& m_dialog;
    DialogCard* m_card;
    QLabel* m_title;
    QLineEdit* m_search;
    QScrollArea* m_list;
    QLabel* m_message;
    std::optional<double> m_openHeight;
    std::optional<int> m_highlighted;
    bool m_byKeys = false;
    double m_fade = 0;
    QVariantAnimation* m_fadeAnimation;
};

} // namespace corbelia
