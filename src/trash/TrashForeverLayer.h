#pragma once

#include "interface/DialogCard.h"
#include "trash/TrashForever.h"

#include <functional>

class QLabel;

namespace corbelia {

class AccentButton;
class Library;

// The window-wide layer of the delete-for-good question: while the shared
// question is set, a dim over the window and the card with its title, the
// sentence that says what is lost and what stays, and "Cancel" beside the
// red "Delete forever" (or "Empty Trash"). Escape cancels and Return or
// Enter confirms, only while nothing in front holds the keys.
class TrashForeverLayer : public DialogScrimLayer {
    Q_OBJECT
public:
    TrashForeverLayer(Library& library, QWidget* parent = nullptr);
    ~TrashForeverLayer() override;

    QString title() const;
    QString message() const;
    // Something in front owns the keyboard (palette, coworker, a sheet).
    std::function<bool()> keysHeldElsewhere;

protected:
    bool dialogOpen() const override;
    void place() override;
    void backdropClicked() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void askingChanged();
    bool handleKey(QKeyEvent* event);

    Library& m_library;
    QLabel* m_title;
    QLabel* m_message;
    AccentButton* m_delete;
    std::optional<TrashForeverAsk> m_shown;
    bool m_keys = false;
};

} // namespace corbelia
