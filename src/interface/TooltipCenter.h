#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <optional>

class QTimer;
class QWidget;

namespace corbelia {

enum class TooltipSide { top, bottom, left, right };

// The model and timing of the application's own tooltips: a first delay,
// instant switching while a tip is open, a short grace after the pointer
// leaves, then a closing phase; dropped at once by a click, by the
// application losing focus, or when something covers the controls. The
// tooltip layer draws what it holds. Main thread only.
class TooltipCenter : public QObject {
    Q_OBJECT
public:
    struct Tip {
        QString label;
        std::optional<QString> shortcut;
        TooltipSide side = TooltipSide::bottom;
        QRectF anchor;  // in the "window" space
        QUuid owner;
        bool operator==(const Tip&) const = default;
    };

    static TooltipCenter& shared();

    void hover(const Tip& tip);
    // The owner's control moved under the pointer: a shown tip moves to the
    // new anchor; a pending one still shows where the pointer entered.
    void moved(const Tip& tip);
    void leave(const QUuid& owner, bool immediately);
    void dismiss();
    bool isShowing(const QUuid& owner) const;
    void show(const Tip& tip);

    const std::optional<Tip>& shown() const { return m_shown; }
    bool closing() const { return m_closing; }
    bool isOpen() const { return m_isOpen; }
    int mount() const { return m_mount; }
    std::optional<QUuid> pendingOwner() const { return m_pending ? std::optional(m_pending->owner) : std::nullopt; }

    static constexpr int showDelayMs = 700;
    static constexpr int graceMs = 130;
    // The closing phase: 150 ms times the slow-motion factor, whole ms.
    static int closingMs();

Q_SIGNALS:
    void changed();
    void mountChanged();

private:
    TooltipCenter();
    void cancel(QTimer*& timer);
    void setState(bool isOpen, std::optional<Tip> shown, bool closing);

    std::optional<Tip> m_shown;
    int m_mount = 0;
    bool m_closing = false;
    bool m_isOpen = false;
    QTimer* m_delay = nullptr;
    std::optional<Tip> m_pending; // the tip waiting out the delay
    QTimer* m_leave = nullptr;
};

// Attaches a tooltip to a widget: reports the pointer entering and leaving,
// follows the widget's frame while its tip shows, and drops the tip on a
// click (the widget's own handling still runs). Owned by the widget.
class TooltipAttachment : public QObject {
    Q_OBJECT
public:
    TooltipAttachment(QWidget* widget, const QString& label, const std::optional<QString>& shortcut,
                      TooltipSide side);
    void setLabel(const QString& label);
    void setShortcut(const std::optional<QString>& shortcut);
    void setSide(TooltipSide side) { m_side = side; }
    QString label() const { return m_label; }
    std::optional<QString> shortcut() const { return m_shortcut; }
    TooltipSide side() const { return m_side; }
    QUuid owner() const { return m_owner; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TooltipCenter::Tip tip() const;
    void frameChanged();

    QPointer<QObject> m_widget;
    QString m_label;
    std::optional<QString> m_shortcut;
    TooltipSide m_side;
    QUuid m_owner = QUuid::createUuid();
    QRectF m_frame;
    bool m_hovering = false;
};

// The tooltip modifier: attaches (or updates) the widget's tooltip.
TooltipAttachment* tooltip(QWidget* widget, const QString& label, const std::optional<QString>& shortcut,
                           TooltipSide side);

} // namespace corbelia
