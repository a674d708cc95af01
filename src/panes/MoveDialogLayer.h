#pragma once

#include "interface/DialogCard.h"

#include <QPointer>

#include <optional>

class QKeyEvent;
class QLineEdit;
class QScrollArea;
class QLabel;

namespace corbelia {

class MoveDialog;

// The Move-to dialog over the whole window: a dimmed backdrop that closes it
// on a click, and the card with its title, close button, search field and
// the list of destinations, by pointer or keys. Its card keeps its top edge
// where it opened while the list shrinks, and grows downward within the
// window.
class MoveDialogLayer : public DialogScrimLayer {
    Q_OBJECT
public:
    static constexpr double cardWidth = 462;
    static constexpr double listMaxHeight = 246.4;

    explicit MoveDialogLayer(QWidget* parent = nullptr);
    QLineEdit* searchField() const { return m_search; }
    const std::optional<int>& highlighted() const { return m_highlighted; }
    // Whether the keyboard is on the list's lit row rather than in the
    // search field or on the close button: from an arrow in the field until
    // it goes elsewhere (typing takes it back to the field).
    bool keysInList() const;
    QString message() const;
    QString title() const;

    void submit();
    void activate(int row);
    void hover(int row);
    void arrow(bool down);
    // A key pressed on a row: the arrows and Return act on the list, typing
    // goes back to the field. Whether it was taken.
    bool rowKey(QKeyEvent* event);
    // The card's vertical offset from the centre.
    static double offset(std::optional<double> openHeight, double height, double room);

protected:
    bool dialogOpen() const override;
    void place() override;
    void backdropClicked() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Row;
    // The card's title, field and list, made as the dialog first opens:
    // most sessions never move anything.
    void buildCard();
    void openChanged();
    void rebuildRows();
    void setHighlighted(std::optional<int> row, bool byKeys);
    // The keyboard onto the lit row, which a reader then hears.
    void focusLitRow();

    MoveDialog& m_dialog;
    QLabel* m_title = nullptr;
    QLineEdit* m_search = nullptr;
    QScrollArea* m_list = nullptr;
    QLabel* m_message = nullptr;
    std::optional<double> m_openHeight;
    std::optional<int> m_highlighted;
    // Where the keyboard was as the dialog opened, to go back to.
    QPointer<QWidget> m_cameFrom;
};

} // namespace corbelia
