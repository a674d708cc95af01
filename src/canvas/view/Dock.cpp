/*
 * Builds the strip of three glass buttons, folder, page and upload, and turns presses on them into
 * new canvas items or an upload menu. A click on folder or page asks the model for an item with no
 * position, while dragging the button out gives the item the point where it is dropped. The event
 * filter follows that drag through m_pressAt, m_dragOut, m_placing and m_cancelled, and the click
 * handler reads m_dragOut so that one gesture doesn't make two items. Labels are painted by a
 * callback that reads the compact flag and menu state on each paint, so a change to either must be
 * followed by a repaint.
 */
#include "canvas/view/Dock.h"

#include "canvas/model/CanvasModel.h"
#include "canvas/model/CanvasWebsites.h"
#include "chrome/ChromeFrames.h"
#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/MenuCenter.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "interface/TooltipCenter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace corbelia {

namespace {

// Shared by the label painter and relabel(), so that the width measured is the width drawn.
QFont dockFont()
{
    return interFont(14.3, 500);
}

} // namespace

Dock::Dock(CanvasModel& model, QWidget* parent)
    : GlassPill(false, false, parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("Dock"));
    // The order of these three calls fixes the indices in m_buttons: upload must stay third,
    // because reportFrames() and openUploadMenu() fetch it with value(2).
    GlassButton* folder =
        makeButton(QStringLiteral("folder.badge.plus"), QStringLiteral("Folder"), QStringLiteral("New folder"), {});
    GlassButton* page =
        makeButton(QStringLiteral("document.badge.plus"), QStringLiteral("Page"), QStringLiteral("New page"), {});
    GlassButton* upload = makeButton(QStringLiteral("document.badge.arrow.up"), QStringLiteral("Upload"),
                                     QStringLiteral("Upload"), [] {
                                         // Lit for the website field as well as for its own menu,
                                         // since the field is opened from that menu and anchored
                                         // to this button.
                                         const MenuCenter& menus = MenuCenter::shared();
                                         return menus.isOpen(QStringLiteral("upload")) ||
                                                menus.isOpen(QStringLiteral("website"));
                                     });
    upload->setObjectName(QStringLiteral("upload"));
    const auto make = [this](NodeKind kind) {
        // The press became a drag: the drop has done the work.
        if (m_dragOut) return;
        m_model.newItem(kind, std::nullopt);
    };
    connect(folder, &QAbstractButton::clicked, this, [make] { make(NodeKind::folder); });
    connect(page, &QAbstractButton::clicked, this, [make] { make(NodeKind::page); });
    connect(upload, &QAbstractButton::clicked, this, [this] { openUploadMenu(); });
    // The property marks a button as one that can be dragged out; eventFilter() reads the kind
    // back from it.
    folder->setProperty("placesKind", int(NodeKind::folder));
    page->setProperty("placesKind", int(NodeKind::page));
    folder->installEventFilter(this);
    page->installEventFilter(this);
    connect(&MenuCenter::shared(), &MenuCenter::currentChanged, this, [this] {
        for (GlassButton* b : std::as_const(m_buttons)) b->update();
    });
}

GlassButton* Dock::makeButton(const QString& symbol, const QString& text, const QString& label,
                              std::function<bool()> active)
{
    auto* button = new GlassButton(false, [](const QRectF& r) { return Effects::capsule(r); }, false);
    button->setAccessibleName(label);
    tooltip(button, label, std::nullopt, TooltipSide::top);
    QPointer<GlassButton> self(button);
    button->setLabelPainter([this, symbol, text, active, self](QPainter& p, const QRectF& r) {
        // Folder and page pass an empty function, which must not be called.
        if (self && active) self->setActive(active());
        const QColor ink = QColor::fromRgbF(1, 1, 1, 0.96f);
        if (m_compact) {
            Symbols::draw(p, r, symbol, ink, 13.42);
            return;
        }
        Symbols::draw(p, QRectF(r.left() + 11, r.top() + (r.height() - 18.7) / 2, 18.7, 18.7), symbol, ink, 13.42);
        p.setFont(dockFont());
        p.setPen(ink);
        p.drawText(QRectF(r.left() + 11 + 18.7 + 6.6, r.top(), r.width(), r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   text);
    });
    // Both lists grow together before relabel(), which reads m_texts by the index of the button.
    m_buttons.append(button);
    m_texts.append(text);
    addItem(button);
    relabel();
    return button;
}

void Dock::relabel()
{
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        const double textW = m_compact ? 0 : 6.6 + QFontMetricsF(dockFont()).horizontalAdvance(m_texts[i]);
        // Compact gives ceil(11 + 18.7 + 11) = 41; a text 50 wide gives ceil(40.7 + 6.6 + 50) =
        // 98. The paddings must match the offsets used in the label painter.
        m_buttons[i]->setDesignSize(QSizeF(std::ceil(11 + 18.7 + textW + 11), 35.2));
        m_buttons[i]->updateGeometry();
    }
    updateGeometry();
    adjustSize();
}

void Dock::setCompact(bool compact)
{
    if (compact == m_compact) return;
    m_compact = compact;
    relabel();
    for (GlassButton* b : std::as_const(m_buttons)) b->update();
}

void Dock::reportFrames()
{
    reportChromeFrame(m_model, QStringLiteral("dock"), this);
    reportChromeFrame(m_model, QStringLiteral("upload"), isVisible() ? m_buttons.value(2) : nullptr);
}

void Dock::openUploadMenu()
{
    MenuCenter& menus = MenuCenter::shared();
    // With the website field open the button acts as its off switch, and the menu is not shown.
    if (menus.isOpen(QStringLiteral("website"))) {
        menus.close();
        return;
    }
    std::vector<MenuEntry> entries;
    const auto item = [](const QString& icon, const QString& title, std::function<void()> action) {
        MenuItem i;
        i.id = freshMenuID();
        i.icon = icon;
        i.title = title;
        i.action = std::move(action);
        return MenuEntry::makeItem(i);
    };
    CanvasModel* model = &m_model;
    entries.push_back(item(QStringLiteral("document.badge.arrow.up"), QStringLiteral("Upload files"),
                           [model] { model->chooseFiles(false, std::nullopt); }));
    entries.push_back(item(QStringLiteral("arrow.turn.left.up"), QStringLiteral("Import folder"),
                           [model] { model->chooseFiles(true, std::nullopt); }));
    // The action runs after this function has returned, when the button may be gone, hence the
    // guarded pointer.
    QPointer<GlassButton> upload(m_buttons.value(2));
    entries.push_back(item(QStringLiteral("globe"), QStringLiteral("Website…"), [model, upload] {
        CanvasWebsites* websites = CanvasWebsites::current();
        if (websites && upload) websites->openField(*model, windowRect(upload));
    }));
    menus.toggle(QStringLiteral("upload"), windowRect(m_buttons.value(2)), MenuPlacement::topStart, 220, entries);
}

// Sees the two draggable buttons at all times and, during a drag, the whole application. A
// button's events then pass through here twice, once for each filter, so every step must bear
// repeating.
bool Dock::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<GlassButton*>(watched);
    if (button && button->property("placesKind").isValid()) {
        const auto kind = NodeKind(button->property("placesKind").toInt());
        QWidget* canvas = parentWidget();
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                m_pressAt = static_cast<QMouseEvent*>(event)->globalPosition();
            break;
        case QEvent::MouseMove: {
            if (!m_pressAt || !canvas) break;
            const QPointF global = static_cast<QMouseEvent*>(event)->globalPosition();
            const QPointF d = global - *m_pressAt;
            // A move of (4, 4) is about 5.7 long and still a click; (5, 4) is about 6.4 and starts
            // the drag. Once started, coming back near the press does not end it.
            if (!m_dragOut && std::hypot(d.x(), d.y()) < 6) break;
            if (!m_dragOut) {
                m_dragOut = true;
                TooltipCenter::shared().dismiss();
                MenuCenter::shared().close();
                // Escape is read from our own key tracker while the press lasts.
                qApp->installEventFilter(this);
            }
            // Moves keep arriving after Escape and must not bring the placement back.
            if (m_cancelled) break;
            m_placing = DockPlacing{kind, canvas->mapFromGlobal(global)};
            Q_EMIT placingChanged();
            break;
        }
        case QEvent::MouseButtonRelease: {
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
            m_pressAt.reset();
            if (m_placing && !m_cancelled && canvas) {
                const QPointF at = canvas->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition());
                // Cleared before the item is made, so that the second pass of the same release
                // finds nothing to place.
                m_placing.reset();
                Q_EMIT placingChanged();
                const QRectF frame = m_model.frameInWindow();
                if (QRectF(0, 0, frame.width(), frame.height()).contains(at)) {
                    // The drop point is relative to the canvas, the chrome pieces to the window:
                    // with the frame at (0, 40), a drop at (100, 200) is tested as (100, 240). A
                    // drop on any piece makes nothing.
                    const QPointF inWindow = at + frame.topLeft();
                    bool overChrome = false;
                    for (const QRectF& piece : m_model.chromeFrames()) overChrome = overChrome || piece.contains(inWindow);
                    if (!overChrome) m_model.newItem(kind, m_model.canvasPoint(at));
                }
            }
            // After the button's own click has seen the drag, forget it.
            QPointer<Dock> self(this);
            // This filter runs before the button handles the release and emits clicked, so the
            // flags have to last until the next turn of the event loop.
            QTimer::singleShot(0, this, [self, kind] {
                if (!self) return;
                if (self->m_placing && self->m_placing->kind == kind) {
                    self->m_placing.reset();
                    Q_EMIT self->placingChanged();
                }
                self->m_cancelled = false;
                self->m_dragOut = false;
                qApp->removeEventFilter(self);
            });
            break;
        }
        default: break;
        }
        // Not consumed, so the button still handles its own press and release.
        return false;
    }
    if (m_dragOut && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Stays set until the release has been handled, so letting go of the mouse places nothing.
        m_cancelled = true;
        if (m_placing) {
            m_placing.reset();
            Q_EMIT placingChanged();
        }
        return true;
    }
    return GlassPill::eventFilter(watched, event);
}

} // namespace corbelia
