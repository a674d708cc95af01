#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QVariantAnimation;

namespace corbelia {

class DialogCard;
class EventMonitor;
class LinkDialog;

// The link dialog over the whole window: a dimmed scrim that dismisses it on
// a click, and the card with its title, URL field, error line and buttons.
// While the dialog is open it watches keys for Escape in the main window.
class LinkDialogLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr double cardWidth = 462;

    explicit LinkDialogLayer(QWidget* parent = nullptr);
    ~LinkDialogLayer() override;
    QWidget* card() const;
    QLineEdit* field() const { return m_field; }
    QLabel* errorLine() const { return m_error; }
    // How far the scrim has faded in, 0 to 1.
    double fade() const { return m_fade; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void openChanged();
    void place();

    LinkDialog& m_dialog;
    DialogCard* m_card;
    QLineEdit* m_field;
    QLabel* m_error;
    QPointer<EventMonitor> m_monitor;
    double m_fade = 0;
    QVariantAnimation* m_fadeAnimation;
};

} // namespace corbelia
