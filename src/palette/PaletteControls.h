#pragma once

#include "interface/MenuEntry.h"
#include "interface/SmallViews.h"

#include <QAbstractButton>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <vector>

namespace corbelia {

// The palette's small controls on its dark glass: a round symbol toggle, a
// filter capsule, a capsule that opens one of the application's menus
// below itself, the "Clear" capsule and the soft capsule buttons of the
// empty state. Each draws its own on, hover and pressed looks; effects go
// through `clicked`. Lengths are the drawn ones. Main thread.
class PaletteControl : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { toggle, pill, menuPill, clear, soft };
    PaletteControl(Kind kind, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol) { m_symbol = symbol, update(); }
    void setOn(bool on);
    bool on() const { return m_on; }
    // A toggle's base symbol size, drawn at 1.1 times.
    void setBaseSize(double size) { m_baseSize = size; }
    // The tooltip and accessible description of a toggle: the words of what
    // a click does now. Its accessible name, set once, is the part it shows.
    void setLabel(const QString& label);
    // A soft capsule's Return key cap.
    void setKeyCap(bool shown) { m_keyCap = shown, updateGeometry(); }
    // The menu a menu pill opens: its id and its entries, built on demand.
    void setMenu(const QString& id, std::function<std::vector<MenuEntry>()> entries);
    bool hovered() const { return m_hover; }
    // Soft capsules rise into place as they come (see arrive).
    void arrive();
    double arrival() const { return m_arrival; }

    QSize sizeHint() const override;
    // The fill drawn now (for checks).
    QColor fill() const;
    QColor textColor() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void nextCheckState() override {}

private:
    void openMenu();
    // Whether a menu pill's menu shows.
    bool menuOpen() const;

    Kind m_kind;
    QString m_symbol;
    QString m_label;
    bool m_on = false;
    bool m_hover = false;
    bool m_keyCap = false;
    double m_baseSize = 16;
    double m_arrival = 1;
    QString m_menuID;
    // Whether readers were last told the menu is open.
    bool m_toldOpen = false;
    std::function<std::vector<MenuEntry>()> m_entries;
    QUuid m_tipOwner = QUuid::createUuid();
};

// Key caps followed by a short text ("↵ Open"), as the footer shows them.
namespace PaletteHint {
// The width of the caps alone and of the whole hint.
double capsWidth(const QStringList& keys);
double width(const QStringList& keys, const QString& text);
void paintCaps(QPainter& painter, QPointF at, double height, const QStringList& keys);
void paint(QPainter& painter, QPointF at, double height, const QStringList& keys, const QString& text);
// The same with a text that rolls to each new value.
void paint(QPainter& painter, QPointF at, double height, const QStringList& keys, const SwapTextFace& text);
} // namespace PaletteHint

} // namespace corbelia
