#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <functional>

namespace corbelia {

// The spreadsheet's sheet picker: the active sheet's name and a chevron on a
// capsule that lights up under the pointer or while its menu is open; a
// press toggles the application's "sheet-picker" menu of every sheet, the
// active one checked. Main thread.
class SheetPicker : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr const char* menuID = "sheet-picker";
    static constexpr double menuWidth = 240;

    explicit SheetPicker(QWidget* parent = nullptr);

    void setSheets(const QStringList& names, const QString& active);
    const QString& active() const { return m_active; }
    // Called with the name picked in the menu.
    std::function<void(const QString&)> choose;

    bool lit() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void toggleMenu();

    QStringList m_names;
    QString m_active;
    bool m_hover = false;
};

} // namespace corbelia
