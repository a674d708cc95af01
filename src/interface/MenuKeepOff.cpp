/*
 * Keeps a table of the window frames of marked widgets and turns secondary clicks on other widgets
 * into menus. Both jobs are done by event filters that are children of the widget they serve, so
 * they go when it goes. Setting either up twice on one widget finds the existing child instead of
 * adding another.
 */
#include "interface/MenuKeepOff.h"

#include "interface/AncestorWatch.h"
#include "interface/MenuCenter.h"
#include "interface/TextViewParts.h"
#include "interface/WindowServices.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace corbelia {

namespace {

QHash<QUuid, QRectF>& table()
{
    static QHash<QUuid, QRectF> t;
    return t;
}

// Owns one entry of the table, under its own id: written while the widget is visible, removed when
// it is hidden or destroyed.
class KeepOffMark : public QObject {
public:
    explicit KeepOffMark(QWidget* w)
        : QObject(w)
        , m_widget(w)
    {
        w->installEventFilter(this);
        // Qt sends a widget no Move event when its parent moves, so the filter alone would leave
        // the frame out of date.
        new AncestorWatch(w, [this] { write(); });
        // A widget already on screen gets no further Show event, so its frame is recorded now. For
        // a hidden one this does nothing.
        write();
    }
    ~KeepOffMark() override { table().remove(m_id); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show: write(); break;
        case QEvent::Hide:
            // Minimising a window also sends Hide while isVisible() stays true; the frame is kept
            // then.
            if (m_widget && !m_widget->isVisible()) table().remove(m_id);
            break;
        default: break;
        }
        return false;
    }

private:
    void write()
    {
        if (m_widget && m_widget->isVisible()) table()[m_id] = WindowServices::windowFrame(m_widget);
    }
    QPointer<QWidget> m_widget;
    QUuid m_id = QUuid::createUuid();
};

// Watches the widget and everything inside it for secondary clicks; all
// other events go on untouched.
class RightClickCatcher : public QObject {
public:
    RightClickCatcher(QWidget* w, QString id, std::function<std::vector<MenuEntry>()> entries)
        : QObject(w)
        , m_root(w)
        , m_id(std::move(id))
        , m_entries(std::move(entries))
    {
        watch(w);
    }
    void update(const QString& id, bool on, std::function<std::vector<MenuEntry>()> entries)
    {
        m_id = id;
        m_on = on;
        m_entries = std::move(entries);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Handled before the m_on test, so widgets added while the menu is off are covered once it
        // is on again.
        if (e->type() == QEvent::ChildAdded) {
            if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child())) watch(w);
            return false;
        }
        if (!m_on) return false;
        auto* w = qobject_cast<QWidget*>(o);
        if (!w) return false;
        if (e->type() == QEvent::ContextMenu) {
            // The platform's own menu never shows over the catcher.
            return !isEditableText(editableAncestor(w));
        }
        if (e->type() != QEvent::MouseButtonPress) return false;
        auto* m = static_cast<QMouseEvent*>(e);
        const bool secondary = m->button() == Qt::RightButton ||
                               (m->button() == Qt::LeftButton && (m->modifiers() & Qt::MetaModifier));
        if (!secondary) return false;
        // Tested through the ancestors because a text editor's clicks arrive at its viewport, a
        // child of the editor.
        if (isEditableText(editableAncestor(w))) return false;
        QWidget* window = w->window();
        // A press at (200, 100) in the window gives an empty anchor at (200, 106.6).
        const QPointF p = QPointF(window->mapFromGlobal(m->globalPosition().toPoint())) + QPointF(0, 6.6);
        // The entries are made anew at each click, so they reflect the state at that moment.
        MenuCenter::shared().open(m_id, QRectF(p, QSizeF(0, 0)), MenuPlacement::at, 260, m_entries());
        return true;
    }

private:
    QWidget* editableAncestor(QWidget* w) const
    {
        for (QWidget* p = w; p; p = p == m_root ? nullptr : p->parentWidget())
            if (isEditableText(p)) return p;
        return nullptr;
    }
    void watch(QWidget* w)
    {
        // Installing a filter again on the same object does not make it run twice, so overlapping
        // calls are harmless.
        w->installEventFilter(this);
        for (QWidget* c : w->findChildren<QWidget*>()) c->installEventFilter(this);
    }
    // A plain pointer is enough, as the catcher is this widget's child.
    QWidget* m_root;
    QString m_id;
    bool m_on = true;
    std::function<std::vector<MenuEntry>()> m_entries;
};

} // namespace

// This is the live table, which marks change as events arrive; hold no iterator into it across
// event handling.
const QHash<QUuid, QRectF>& MenuKeepOffMark::frames()
{
    return table();
}

// A copy, in no particular order.
std::vector<QRectF> MenuKeepOffMark::frameList()
{
    std::vector<QRectF> out;
    for (const QRectF& r : std::as_const(table())) out.push_back(r);
    return out;
}

void menuKeepOff(QWidget* widget)
{
    for (QObject* c : widget->children())
        if (dynamic_cast<KeepOffMark*>(c)) return;
    new KeepOffMark(widget);
}

void optionalRightClick(QWidget* widget, const QString& id, bool on, std::function<std::vector<MenuEntry>()> entries)
{
    for (QObject* c : widget->children())
        if (auto* catcher = dynamic_cast<RightClickCatcher*>(c)) {
            catcher->update(id, on, std::move(entries));
            return;
        }
    // `entries` is copied here because the next line moves from it. That update() is also what
    // applies `on`, since a new catcher starts switched on.
    auto* catcher = new RightClickCatcher(widget, id, entries);
    catcher->update(id, on, std::move(entries));
}

} // namespace corbelia
