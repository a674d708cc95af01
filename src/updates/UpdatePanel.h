#pragma once

#include "updates/Updates.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace corbelia {

class EventMonitor;

// The card in the middle of the window through which the update controller
// speaks about an update: the ready form ("New update", "Later", "Update
// now") or the updated form ("Updated", "Everything that changed",
// "Continue"), with the badge, headline, version line, one row per item and
// the count of smaller fixes from one set of release notes. Built afresh for
// each panel value.
class UpdatePanel : public QWidget {
    Q_OBJECT
public:
    UpdatePanel(Updates& updates, const Updates::Panel& panel, QWidget* parent = nullptr);
    ~UpdatePanel() override;

    // "Corbelia 1.5 · March 14, 2026", or the version alone.
    static QString versionLine(const ReleaseNotes& notes);
    // A "yyyy-MM-dd" date written out in the user's locale; none otherwise.
    static std::optional<QString> displayDate(const QString& text);
    // "Plus a smaller fix.", "Plus n smaller fixes.", or none.
    static std::optional<QString> fixesLine(qint64 count);

    void close();
    void updateNow();
    void openReleaseNotes();
    // Return and Escape while the card is up; true when the card took it.
    bool handleKey(const QKeyEvent* event);

    static constexpr double cardWidth = 506;
    static constexpr double cardInset = 28;
    static constexpr double cardCorner = 28;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    class Row;
    class Badge;
    class LinkButton;
    class Text;
    void installKeyMonitor();
    void removeKeyMonitor();

    Updates& m_updates;
    Updates::Panel m_panel;
    QPointer<EventMonitor> m_keys;
};

// The window-wide layer of the update card: nothing while the controller
// holds no panel (clicks and keys reach the window as if it were not
// there); otherwise a clear backdrop whose click closes the card, and the
// card centred, faded in and out as one picture.
class UpdatePanelLayer : public QWidget {
    Q_OBJECT
public:
    explicit UpdatePanelLayer(Updates& updates, QWidget* parent = nullptr);

    UpdatePanel* card() const { return m_card; }
    // How far the card has faded in, 0 to 1.
    double shown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void refresh();
    void place();
    void fadeTo(bool in);
    void settle();

    Updates& m_updates;
    std::optional<Updates::Panel> m_showing;
    QPointer<UpdatePanel> m_card;
    // The card as one picture while it fades in or out.
    QPixmap m_picture;
    QVariantAnimation* m_fade;
    double m_shown = 0;
};

} // namespace corbelia
