#pragma once

#include "interface/MenuEntry.h"

#include <QAbstractButton>
#include <vector>

namespace corbelia {

// The title pill of the leftmost pane while the main view is hidden: the
// pane's title and a chevron; it opens the menu of the main view and every
// open pane, and choosing one activates it.
class PaneSwitcher : public QAbstractButton {
    Q_OBJECT
public:
    static inline const QString menuID = QStringLiteral("panes-switch");
    PaneSwitcher(QString paneID, QString title, QWidget* parent = nullptr);
    // The menu's rows: "Main view", then each pane, this one ticked.
    static std::vector<MenuEntry> entries(const QString& paneID);
    void toggleMenu();
    QString shownText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QString m_paneID;
    QString m_title;
    bool m_hover = false;
};

} // namespace corbelia
