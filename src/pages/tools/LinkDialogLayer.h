#pragma once

#include "interface/DialogCard.h"

#include <QPointer>

class QLabel;
class QLineEdit;

namespace corbelia {

class EventMonitor;
class LinkDialog;

// The link dialog over the whole window: a dimmed scrim that dismisses it on
// a click, and the card with its title, URL field, error line and buttons.
// While the dialog is open it watches keys for Escape in the main window.
class LinkDialogLayer : public DialogScrimLayer {
    Q_OBJECT
public:
    static constexpr double cardWidth = 462;

    explicit LinkDialogLayer(QWidget* parent = nullptr);
    ~LinkDialogLayer() override;
    QLineEdit* field() const { return m_field; }

protected:
    bool dialogOpen() const override;
    void place() override;
    void backdropClicked() override;

private:
    // The card's title, field and buttons, made as the dialog first opens:
    // most sessions add no link.
    void buildCard();
    void openChanged();

    LinkDialog& m_dialog;
    QLineEdit* m_field = nullptr;
    QLabel* m_error = nullptr;
    QPointer<EventMonitor> m_monitor;
};

} // namespace corbelia
