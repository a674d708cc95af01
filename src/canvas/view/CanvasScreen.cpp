#include "canvas/view/CanvasScreen.h"

#include "canvas/cards/FileCardView.h"

#include "canvas/view/CanvasChrome.h"
#include "canvas/model/CanvasModel.h"
#include "chrome/CanvasSurfaces.h"
#include "canvas/view/CardAccessibility.h"
#include "canvas/cards/CardFace.h"
#include "canvas/cards/CardFaces.h"
#include "canvas/view/Dock.h"
#include "canvas/view/DotGrid.h"
#include "canvas/view/FanSpreadView.h"
#include "canvas/model/FileDrop.h"
#include "chrome/FileOpening.h"
#include "canvas/view/OptionsChip.h"
#include "canvas/cards/PageCardView.h"
#include "canvas/view/RenameField.h"
#include "interface/Effects.h"
#include "interface/FocusHeardAs.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/Motion.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "library/CardGeometry.h"
#include "library/CloudFiles.h"
#include "library/Library.h"
#include "platform/PlatformWords.h"

#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

namespace corbelia {

namespace {

int pressClicks = 0;

CanvasModel::PointerEvent pointerEvent(const QWidget* screen, CanvasModel::PointerEvent::Type type, QPointF local,
                                       QPointF global, Qt::KeyboardModifiers modifiers)
{
    CanvasModel::PointerEvent e;
    e.type = type;
    e.window = screen->window();
    e.windowPos = screen->mapTo(screen->window(), local);
    e.screenPos = global;
    e.modifiers = modifiers;
    return e;
}

std::optional<QString> openMenuID()
{
    if (const auto& open = MenuCenter::shared().current()) return open->id;
    return std::nullopt;
}

} // namespace

CanvasScreen::CanvasScreen(CanvasModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("CanvasScreen"));
    CanvasScreenAccessible::install();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // Tab reaches the cards: the canvas is one stop, the arrow keys move
    // within it.
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    const auto redraw = [this] { update(); };
    for (auto signal : {&CanvasModel::cameraChanged, &CanvasModel::viewportChanged, &CanvasModel::cardsChanged,
                        &CanvasModel::pendingChanged, &CanvasModel::overviewChanged, &CanvasModel::selectionChanged,
                        &CanvasModel::deliberateChanged, &CanvasModel::pointedChanged, &CanvasModel::marqueeChanged,
                        &CanvasModel::dragChanged, &CanvasModel::renamingChanged, &CanvasModel::fileDropChanged,
                        &CanvasModel::spreadChanged, &CanvasModel::folderChanged, &CanvasModel::drawnZoomChanged,
                        &CanvasModel::zoomedOutChanged})
        connect(&m_model, signal, this, redraw);
    connect(&m_model, &CanvasModel::targetsChanged, this, redraw);
    // A face's content or the library changed: what the faces draw may
    // change anywhere on the screen.
    const auto lookChanged = [this] {
        ScreenPicture::lookChanged();
        update();
    };
    connect(&CardFaces::shared(), &CardFaces::changed, this, lookChanged);
    connect(&m_model.library(), &Library::revisionChanged, this, lookChanged);
    // A linked file found gone or back: its card says so, or shows its size again.
    connect(&m_model.library(), &Library::missingLinksChanged, this, lookChanged);
    // A picture whose size cannot be read takes the file face at its size.
    connect(&CardGeometryUnreadable::shared(), &CardGeometryUnreadable::idsChanged, this, lookChanged);
    // A cloud file that landed is drawn from the disk.
    connect(&CloudFiles::shared(), &CloudFiles::landedChanged, this, lookChanged);
    connect(&MenuCenter::shared(), &MenuCenter::currentChanged, this, redraw);
    m_chrome = new CanvasChrome(m_model, this);
    // Above the chrome: an open spread veils everything but its own cards.
    m_spread = new FanSpreadView(m_model, this);
    connect(&m_model.library(), &Library::revisionChanged, this, [this] {
        // A shown folder that went leaves for its nearest living ancestor;
        // cards that left the folder leave the selection.
        m_model.leaveVanishedFolder();
        m_model.pruneSelection();
        // A card whose item left the folder no longer keeps its field.
        if (m_rename && !m_model.node(m_rename->key())) m_model.setRenaming(std::nullopt);
    });
    connect(&m_model, &CanvasModel::renamingChanged, this, [this] { renamingChanged(); });
    connect(&m_model, &CanvasModel::cardsChanged, this, [this] { placeRenameField(); });
    connect(&m_model, &CanvasModel::cameraChanged, this, [this] { placeRenameField(); });
    connect(&m_model, &CanvasModel::dragChanged, this, [this] { placeRenameField(); });
    connect(&m_model, &CanvasModel::selectionChanged, this, [this] { bringDownSelected(); });
    connect(&m_model, &CanvasModel::cardsChanged, this, [this] { bringDownSelected(); });
    connect(&m_chrome->dock(), &Dock::placingChanged, this, redraw);
    connect(&m_model, &CanvasModel::screensChanged, this, [this] { openedOverChanged(); });
    connect(&m_model, &CanvasModel::folderChanged, this, [this] {
        // A folder opened or left with the keyboard on the canvas: once its
        // cards are drawn, the reader learns where the keyboard now is.
        if (!hasFocus()) return;
        m_arrivalToTell = true;
        update();
    });
    connect(&m_model, &CanvasModel::keysPassedOn, this, [this] {
        // Told once the cards left are drawn, unless a menu chose the trash:
        // its closing tells the reader where the keyboard is.
        if (!hasFocus() || MenuCenter::shared().shown()) return;
        m_arrivalToTell = true;
        update();
    });
    connect(&m_model, &CanvasModel::keyFocusMoved, this, [this](const QString& key) {
        m_focusToTell = key;
        // The keys' card has the keyboard, so Tab goes on from the canvas.
        if (!hasFocus() && isVisible()) {
            m_keysTakeFocus = true;
            setFocus(Qt::OtherFocusReason);
            m_keysTakeFocus = false;
        }
        tellFocus();
    });
}

void CanvasScreen::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::OtherFocusReason) return;
    if (m_keysTakeFocus) return;
    // Given back (a screen over the canvas closed, the palette went) to the
    // card that still has the keys: the reader hears that card, and not
    // the canvas on the way.
    if (reason == Qt::OtherFocusReason)
        if (const std::optional<QString> key = m_model.keyboardCard()) {
            QPointer<CanvasScreen> self(this);
            FocusHeardAs::part(this, [self, key] {
                if (!self || !self->hasFocus() || self->m_model.keyboardCard() != key) return;
                self->m_focusToTell = key;
                self->tellFocus();
            });
            return;
        }
    // A turn later, once the canvas itself was told to have the focus: the
    // card is what a reader hears last.
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            if (!hasFocus()) return;
            if (reason != Qt::OtherFocusReason) m_model.takeKeyFocus();
        },
        Qt::QueuedConnection);
}

void CanvasScreen::tellFocus()
{
    // A card the keys moved to off screen has no element until the camera
    // brought it in and it was drawn.
    if (!m_focusToTell) return;
    if (m_model.focus() != m_focusToTell || CanvasScreenAccessible::tellFocus(this, *m_focusToTell))
        m_focusToTell.reset();
}

void CanvasScreen::tellArrival()
{
    if (!m_arrivalToTell) return;
    m_arrivalToTell = false;
    if (hasFocus()) CanvasScreenAccessible::tellArrival(this);
}

void CanvasScreen::bringDownSelected()
{
    const QSet<QString>& selection = m_model.selection();
    std::optional<QString> only;
    if (selection.size() == 1) {
        const QString& id = *selection.cbegin();
        for (const DrawnCard& card : m_model.cards())
            if (card.id() == id && card.node.kind == NodeKind::file) {
                only = id;
                break;
            }
    }
    if (only == m_broughtDown) return;
    m_broughtDown = only;
    if (!only) return;
    if (const Node* node = m_model.library().nodePtr(*only))
        FileCardView::comeDownWhenSelected(*node, selection, m_model.library());
}

void CanvasScreen::openedOverChanged()
{
    // What is open over the canvas: the page, else the website, else the
    // file the viewer shows.
    std::optional<QString> id;
    if (m_model.openPage())
        id = m_model.openPage()->id;
    else if (m_model.openLink())
        id = m_model.openLink()->id;
    else if (const FileOpening* files = FileOpening::current())
        if (const std::optional<Node> shown = files->shownFile()) id = shown->id;
    if (id && id != m_openOver && !m_model.selection().isEmpty()) m_model.setSelection({});
    m_openOver = id;
    // The chrome hides under a file shown over the canvas; laid out only on
    // the model's changes, it would stay hidden after a change made while
    // the file was up (a rename in its details) once the file closes.
    if (m_chrome) m_chrome->layout();
}

CanvasScreen::~CanvasScreen() = default;

RenameField* CanvasScreen::renameField() const
{
    return m_rename;
}

int CanvasScreen::clickCount()
{
    return pressClicks;
}

std::optional<QString> CanvasScreen::cardAt(QPointF point) const
{
    // The slots as they are now, not as last drawn: a press may come before
    // the next frame.
    return CardLayer::hit(m_model, CardLayer::slots(m_model, openMenuID()), point);
}

// ---- Reporting to the model ----

void CanvasScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model.setViewport(QSizeF(size()));
    reportFrame();
    m_chrome->layout();
}

void CanvasScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_model.setViewport(QSizeF(size()));
    reportFrame();
    m_chrome->layout();
    placeRenameField();
    m_spread->sync();
}

void CanvasScreen::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    reportFrame();
}

bool CanvasScreen::event(QEvent* event)
{
    // The frame in the window changes when an ancestor moves too.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) reportFrame();
    // Faces draw text in the application's fonts and the screen's styles.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange ||
        event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        ScreenPicture::lookChanged();
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            auto e = pointerEvent(this, CanvasModel::PointerEvent::Type::magnify, gesture->position(),
                                  gesture->globalPosition(), gesture->modifiers());
            e.magnification = gesture->value();
            if (m_model.magnify(e)) {
                event->accept();
                return true;
            }
        }
    }
    return QWidget::event(event);
}

void CanvasScreen::reportFrame()
{
    QWidget* top = window();
    const QPoint origin = mapTo(top, QPoint(0, 0));
    const auto round64 = [](double v) { return std::round(v * 64) / 64; };
    m_model.setFrameInWindow(QRectF(round64(origin.x()), round64(origin.y()), width(), height()));
    if (top != m_reportedWindow) {
        m_reportedWindow = top;
        m_model.setWindow(top);
    }
}

// ---- Drawing ----

void CanvasScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QSizeF view(size());
    const bool remade = m_slots.update(m_model, openMenuID());
    if (m_focusToTell) QMetaObject::invokeMethod(this, &CanvasScreen::tellFocus, Qt::QueuedConnection);
    if (m_arrivalToTell) QMetaObject::invokeMethod(this, &CanvasScreen::tellArrival, Qt::QueuedConnection);
    // A reader holding a card hears its new words (a folder's count) once drawn.
    if (QAccessible::isActive())
        QMetaObject::invokeMethod(
            this, [this] { CanvasScreenAccessible::tellChangedWords(this); }, Qt::QueuedConnection);
    const QList<CardSlot>& slots = m_slots.slots();
    for (qsizetype i = 0; i < slots.size(); ++i) {
        m_slots.set(i, &CardSlot::chipHover, m_chipHover == slots[i].key());
        m_slots.set(i, &CardSlot::chipPressed, m_chipPress == slots[i].key());
    }
    if (animateSlots()) update();
    // Cards moved by a clean-up or an undo glide to their places.
    if (m_model.cardsGliding()) update();
    // The loading look of a website being taken turns and shimmers.
    if (std::any_of(slots.cbegin(), slots.cend(), [](const CardSlot& slot) { return CardLayer::timed(slot); }))
        update();
    CardEnv env;
    env.library = &m_model.library();
    env.titleZoom = m_model.titleZoom();
    env.reduceMotion = reduceMotion();
    QPointer<CanvasScreen> self(this);
    env.changed = [self] {
        // Whatever a face draws from its own state shows in every screen.
        ScreenPicture::lookChanged();
        if (self) self->update();
    };
    CardFaces::shared().setEnvironment(env);
    followEmptyMessage();
    if (!paintCards(painter, view, env)) {
        const PaperFrame paper(painter, m_model.camera(), view, showDotsSetting());
        // The overview lays its shapes straight over the paper's pixels when
        // nothing comes between them.
        const bool onPaper = m_model.overview() && m_model.pending().isEmpty() && !showsEmptyMessage();
        if (!onPaper) paper.paint(painter);
        paintEmptyMessage(painter);
        CardLayer::paintPending(painter, m_model);
        if (m_model.overview())
            m_overview.paint(painter, m_model.camera(), view, m_model.placedNodes(), onPaper ? &paper : nullptr);
        else
            CardLayer::paint(painter, m_model, m_slots.slots());
    }
    if (!m_model.overview()) m_overview.letGoOfPicture();
    // The same cards in the same order as the last frame draw the same set.
    const bool spread = m_model.spread().fan.has_value();
    static quint64 retains = 0;
    const bool sameDrawn = !(remade || spread || m_drawnSpread) && m_retainedAt == retains;
    if (remade || spread || m_drawnSpread) {
        QSet<QString> drawn;
        for (const CardSlot& slot : slots) drawn.insert(slot.key());
        // The spread draws its members' faces over this.
        if (spread)
            for (const Node& member : m_model.spreadMembers()) drawn.insert(member.id);
        m_lastDrawn = std::move(drawn);
        m_drawnSpread = spread;
    }
    CardFaces::shared().retain(m_lastDrawn, sameDrawn);
    if (!sameDrawn) m_retainedAt = ++retains;
    paintMarquee(painter);
    paintDropOverlay(painter);
    // The hint fades in and out; while it fades out it keeps its last words.
    const QString hint = hintText();
    if (!hint.isEmpty()) {
        m_hint = {hint, m_model.fanTarget().has_value() && m_model.drag().has_value()};
        if (m_hintOpacity.target() != 1) m_hintOpacity.set(1, Animation::timed(0.15, curveA()));
    } else if (m_hintOpacity.target() != 0) {
        m_hintOpacity.set(0, Animation::timed(0.15, curveA()));
    }
    if (m_hintOpacity.value() > 0 && !m_hint.first.isEmpty()) {
        painter.save();
        painter.setOpacity(m_hintOpacity.value());
        paintHint(painter, m_hint.first, m_hint.second);
        painter.restore();
    }
    if (m_hintOpacity.running()) update();
    paintPlacingGhost(painter);
}

bool CanvasScreen::paintCards(QPainter& painter, QSizeF view, const CardEnv& env)
{
    if (m_model.overview() || showsEmptyMessage()) return false;
    ScreenPicture::Scene scene;
    scene.slots = m_slots.slots();
    // Kept as they were when no card moved, so that the picture sees the
    // same list at once.
    const QList<CardSlot>& slots = scene.slots;
    bool moved = m_centres.size() != slots.size();
    for (qsizetype i = 0; !moved && i < slots.size(); ++i)
        moved = m_centres.at(i) != CardLayer::centre(m_model, slots[i]);
    if (moved) {
        QList<QPointF> centres;
        centres.reserve(slots.size());
        for (const CardSlot& slot : slots) centres.append(CardLayer::centre(m_model, slot));
        m_centres = std::move(centres);
    }
    scene.centres = m_centres;
    scene.camera = m_model.camera();
    scene.view = view;
    scene.dots = showDotsSetting();
    scene.zoomedOut = m_model.zoomedOut();
    scene.pending = m_model.pending();
    scene.titleZoom = env.titleZoom;
    scene.reduceMotion = env.reduceMotion;
    scene.library = env.library;
    scene.accent = Theme::accent().rgba();
    const auto paper = [&](QPainter& under) {
        paintPaper(under, scene.camera, view, scene.dots);
        CardLayer::paintPending(under, m_model);
    };
    const auto draw = [&](QPainter& p) { CardLayer::paint(p, m_model, scene.slots, true, paper); };
    // Drawn whole in bands, the cards are planned once for them all.
    const auto plan = [&](const QPainter& p) -> ScreenPicture::Draw {
        return [&, made = CardLayer::plan(p, m_model, scene.slots, true, scene.centres)](QPainter& band) {
            CardLayer::paint(band, made, scene.slots, paper);
        };
    };
    return m_picture.paint(painter, scene, draw, plan);
}

bool CanvasScreen::animateSlots()
{
    // Over a folder a card shrinks in 0.15 s; a fan target and a drag's lead
    // card turn in 0.22 s, on the one curve and never slowed down.
    const QEasingCurve curve = curveA();
    const auto follow = [&](Animated& motion, bool on, double seconds) {
        const double to = on ? 1 : 0;
        if (motion.target() != to) motion.set(to, Animation::timed(seconds, curve));
        return motion.value();
    };
    bool running = false;
    QHash<QString, SlotMotion> kept;
    const QList<CardSlot>& slots = m_slots.slots();
    for (qsizetype i = 0; i < slots.size(); ++i) {
        const CardSlot& slot = slots[i];
        auto found = m_motions.constFind(slot.key());
        // Most cards are at rest in no state: they need no entry, and stand at their states.
        if (found == m_motions.cend() && !slot.overFolder && !slot.fanTarget && !slot.fanLead) {
            if (slot.overFolderMotion || slot.fanTargetMotion || slot.fanLeadMotion) {
                m_slots.set(i, &CardSlot::overFolderMotion, std::optional<double>());
                m_slots.set(i, &CardSlot::fanTargetMotion, std::optional<double>());
                m_slots.set(i, &CardSlot::fanLeadMotion, std::optional<double>());
            }
            continue;
        }
        SlotMotion motion = found != m_motions.cend() ? *found : SlotMotion();
        if (found == m_motions.cend() && !m_lastDrawn.contains(slot.key())) {
            // A card that comes into view stands at its states.
            motion.overFolder.jump(slot.overFolder ? 1 : 0);
            motion.fanTarget.jump(slot.fanTarget ? 1 : 0);
            motion.fanLead.jump(slot.fanLead ? 1 : 0);
        }
        // Setting a value may move the slots (the list no longer shared): read first.
        const QString key = slot.key();
        const bool overFolder = slot.overFolder, fanTarget = slot.fanTarget, fanLead = slot.fanLead;
        m_slots.set(i, &CardSlot::overFolderMotion, std::optional(follow(motion.overFolder, overFolder, 0.15)));
        m_slots.set(i, &CardSlot::fanTargetMotion, std::optional(follow(motion.fanTarget, fanTarget, 0.22)));
        m_slots.set(i, &CardSlot::fanLeadMotion, std::optional(follow(motion.fanLead, fanLead, 0.22)));
        const bool moving = motion.overFolder.running() || motion.fanTarget.running() || motion.fanLead.running();
        running = running || moving;
        if (moving || overFolder || fanTarget || fanLead) kept.insert(key, motion);
    }
    m_motions = std::move(kept);
    return animateFaceStates() || running;
}

bool CanvasScreen::animateFaceStates()
{
    // A fan just made comes as a straight pile and deals its cards out; a
    // fan spread over the canvas opens its stack further, and closes it as
    // it folds back; 0.22 s on the one curve, at once under reduced motion.
    const bool still = reduceMotion();
    const Animation turn = still ? Animation::none() : Animation::timed(0.22 * slowMotion(), curveA());
    // A folder's pocket opens for a drop and closes after on a 0.25 s spring.
    const Animation spring = still ? Animation::none() : Animation::spring(0.25 * slowMotion());
    bool running = false;
    QHash<QString, Animated> stacks;
    QHash<QString, Animated> pockets;
    const QList<CardSlot>& slots = m_slots.slots();
    for (qsizetype i = 0; i < slots.size(); ++i) {
        const QString key = slots[i].key();
        if (slots[i].fan) {
            const double rest = FanCardView::spreadFactor(slots[i].spread, true, still);
            auto found = m_fanStacks.constFind(key);
            Animated stack = found != m_fanStacks.cend() ? *found : Animated(slots[i].justMade && !still ? 0 : rest);
            if (stack.target() != rest) stack.set(rest, turn);
            m_slots.set(i, &CardSlot::fanSpread, std::optional(stack.value()));
            running = running || stack.running();
            stacks.insert(key, stack);
        } else if (slots[i].isFolderCard()) {
            const double to = slots[i].dropOpen ? 1 : 0;
            auto found = m_pockets.constFind(key);
            // Most folders are closed and never opened: they need no entry.
            if (found == m_pockets.cend() && to == 0) {
                if (slots[i].pocketOpen) m_slots.set(i, &CardSlot::pocketOpen, std::optional<double>());
                continue;
            }
            Animated pocket = found != m_pockets.cend() ? *found : Animated(0);
            if (pocket.target() != to) pocket.set(to, spring);
            m_slots.set(i, &CardSlot::pocketOpen, std::optional(pocket.value()));
            running = running || pocket.running();
            if (pocket.running() || to != 0) pockets.insert(key, pocket);
        }
    }
    m_fanStacks = std::move(stacks);
    m_pockets = std::move(pockets);
    return running;
}

void CanvasScreen::paintPlacingGhost(QPainter& painter)
{
    const std::optional<DockPlacing>& placing = m_chrome->dock().placing();
    if (!placing) return;
    const bool folder = placing->kind == NodeKind::folder;
    const QSizeF size = folder ? QSizeF(246.4, 193.6) : QSizeF(193.6, 246.4);
    const double scale = std::max(m_model.camera().zoom, 0.35);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(placing->point);
    painter.scale(scale, scale);
    const QRectF r(-size.width() / 2, -size.height() / 2, size.width(), size.height());
    painter.setPen(Qt::NoPen);
    for (int i = 6; i >= 1; --i) { // black at 30 %, 15.4 soft, 19.8 down
        const double g = 15.4 * i / 6;
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.3f / 8));
        painter.drawRoundedRect(r.translated(0, 19.8).adjusted(-g / 2, -g / 2, g / 2, g / 2), 26.4 + g / 2,
                                26.4 + g / 2);
    }
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.9f));
    painter.drawRoundedRect(r, 26.4, 26.4);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.07f), 1));
    painter.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 26.4, 26.4);
    const QColor ink = colorFromHex(0x48484A);
    const QFont font = interFont(14.3, 600);
    const double textH = QFontMetricsF(font).height();
    const double symbol = 31.5764705882353;
    const double top = -(symbol + 8.8 + textH) / 2;
    Symbols::draw(painter, QRectF(r.left(), top, r.width(), symbol),
                  folder ? QStringLiteral("folder.badge.plus") : QStringLiteral("document.badge.plus"), ink, symbol);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(r.left(), top + symbol + 8.8, r.width(), textH), Qt::AlignHCenter,
                     folder ? QStringLiteral("New folder") : QStringLiteral("New page"));
    painter.restore();
}

// ---- Renaming in place ----

void CanvasScreen::renamingChanged()
{
    const std::optional<QString>& key = m_model.renaming();
    if (m_rename && (!key || *key != m_rename->key())) {
        RenameField* old = m_rename;
        m_rename = nullptr;
        // Ended with the keyboard in it (Escape, Return): the keyboard goes
        // back to the canvas, on the card just named while it is selected,
        // heard there once, and not wherever Qt's focus chain leads as the
        // field hides.
        if (!key && old->hasFocus() && isVisible()) {
            if (m_model.selection().contains(old->key())) m_model.putKeysOn(old->key());
            setFocus(Qt::OtherFocusReason);
        }
        old->hide();
        old->deleteLater();
    }
    if (key && !m_rename) {
        const std::optional<Node> node = m_model.node(*key);
        if (!node) return;
        // A nameless page shows "Corbelia" on its card, but its field starts
        // empty under that prompt, so that typing names the page.
        const bool nameless = node->kind == NodeKind::page && PageCardView::isNameless(node->title);
        m_rename = new RenameField(m_model, *key, nameless ? QString() : node->title, this);
        m_rename->show();
    }
    placeRenameField();
    update();
}

void CanvasScreen::placeRenameField()
{
    if (!m_rename) return;
    const CardSlot* slot = nullptr;
    const QList<CardSlot> slots = CardLayer::slots(m_model, openMenuID());
    for (const CardSlot& s : slots)
        if (s.key() == m_rename->key()) slot = &s;
    if (!slot) {
        m_rename->hide();
        return;
    }
    // Where the card's own face keeps its title, at the camera's scale.
    const RenameLook look = renameLook(slot->node, slot->size, m_model.titleZoom(), slot->fan.has_value());
    const double k = m_model.camera().scale();
    const QPointF centre = m_model.viewPoint(CardLayer::centre(m_model, *slot));
    const QPointF topLeft =
        centre + QPointF(-slot->size.width() / 2 + look.rect.left(), -slot->size.height() / 2 + look.rect.top()) * k;
    QFont font = interFont(look.size * k, 600);
    // The field spaces its letters as the card's title does; a line edit
    // draws its text, placeholder and typing in this one font.
    if (look.tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, look.size * k * look.tracking);
    m_rename->setFont(font);
    const double lineH = std::max(look.rect.height() * k, QFontMetricsF(font).height() + 4);
    const QRectF box(topLeft.x(), topLeft.y(), look.rect.width() * k, lineH);
    m_rename->setGeometry(box.toAlignedRect());
    m_rename->show();
    m_rename->raise();
    // The field may first appear a frame after it was made (the card is new).
    if (!m_rename->property("focused").toBool()) {
        m_rename->setProperty("focused", true);
        m_rename->setFocus(Qt::OtherFocusReason);
    }
}

QString CanvasScreen::folderTitle() const
{
    const Library& library = m_model.library();
    if (const auto& id = m_model.folderID())
        if (const Node* n = library.nodePtr(*id)) return n->title;
    if (const auto space = library.space()) return space->name;
    return QStringLiteral("My Space");
}

bool CanvasScreen::showsEmptyMessage() const
{
    const auto& children = m_model.library().children();
    const auto it = children.constFind(m_model.folderID().value_or(QString()));
    return it == children.constEnd() || it->isEmpty();
}

void CanvasScreen::watchSheets()
{
    CanvasSurfaces* surfaces = CanvasSurfaces::current();
    if (m_watchingSheets || !surfaces) return;
    m_watchingSheets = true;
    m_emptyVeil.jump(surfaces->onboardingShown() ? 0 : 1);
    surfaces->watchSheets(this, [this] {
        const double to = askProvider(&CanvasSurfaces::onboardingShown) ? 0 : 1;
        if (m_emptyVeil.target() == to) return;
        m_emptyVeil.set(to, Animation::timed(0.32 * slowMotion(), curveA()));
        update();
    });
}

void CanvasScreen::followEmptyMessage()
{
    const bool empty = showsEmptyMessage();
    if (empty == m_emptyShown) return;
    // The lines arrive one after another; gone, they are ready to arrive again.
    m_emptyShown = empty;
    const Animation arrive = Animation::timed(0.3 * slowMotion(), timingCurve(0, 0, 0.58, 1));
    for (int i = 0; i < 3; ++i) {
        if (empty)
            m_emptyLines[i].set(1, arrive, 0.1 * i * slowMotion());
        else
            m_emptyLines[i].jump(0);
    }
}

void CanvasScreen::paintEmptyMessage(QPainter& painter)
{
    if (!m_emptyShown) return;
    watchSheets();
    const double width = std::min(418.0, this->width() - 70.4);
    struct Line {
        QString text;
        QFont font;
        QColor colour;
        double gapAbove;
    };
    QFont title = interFont(24.2, 600);
    title.setLetterSpacing(QFont::AbsoluteSpacing, -0.484);
    const QList<Line> lines = {
        {QStringLiteral("Room for your ideas."), title, colorFromHex(0x1C1C1E), 0},
        {QStringLiteral("Drop or paste files and links here, or start with a page."), interFont(15.4, 400),
         colorFromHex(0x48484A), 8.8},
        {platformWords(QStringLiteral(
             "Drag to arrange · Shift-click to select · Right-click for more\nScroll to pan · ⌘ + scroll to zoom")),
         interFont(13.2, 400), colorFromHex(0x6E6E73), 22},
    };
    QList<QRectF> boxes;
    double total = 0;
    for (const Line& line : lines) {
        const QFontMetricsF metrics(line.font);
        const QRectF box =
            metrics.boundingRect(QRectF(0, 0, width, 10000), Qt::AlignHCenter | Qt::TextWordWrap, line.text);
        const double extra = line.text.count(QLatin1Char('\n')) * (4.95 - metrics.leading());
        boxes.append(QRectF(0, 0, width, box.height() + extra));
        total += line.gapAbove + box.height() + extra;
    }
    double y = (height() - total) / 2;
    const double x = (this->width() - width) / 2;
    const double veil = m_emptyVeil.value();
    const bool still = reduceMotion();
    bool moving = m_emptyVeil.running();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        y += lines[i].gapAbove;
        const double arrived = m_emptyLines[i].value();
        moving = moving || m_emptyLines[i].running();
        const QRectF box(x, y, width, boxes[i].height());
        y += boxes[i].height();
        if (arrived <= 0 || veil <= 0) continue;
        // On its way in a line rises 13.2 points and comes into focus from a
        // 4-point blur; under reduced motion it only fades.
        const double away = still ? 0 : 1 - arrived;
        const auto draw = [&](QPainter& p) {
            p.setFont(lines[i].font);
            p.setPen(lines[i].colour);
            p.drawText(box.translated(0, 13.2 * away), Qt::AlignHCenter | Qt::TextWordWrap, lines[i].text);
        };
        painter.save();
        painter.setOpacity(painter.opacity() * arrived * veil);
        if (away > 0)
            Effects::drawBlurred(painter, box.adjusted(-12, -12, 12, 13.2 + 12), 4 * away, draw);
        else
            draw(painter);
        painter.restore();
    }
    if (moving) update();
}

void CanvasScreen::paintMarquee(QPainter& painter)
{
    const std::optional<QRectF>& marquee = m_model.marquee();
    if (!marquee) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromRgbF(0x1C / 255.f, 0x1C / 255.f, 0x1E / 255.f, 0.05f));
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.12f), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawRoundedRect(marquee->adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.restore();
}

void CanvasScreen::paintDropOverlay(QPainter& painter)
{
    if (!m_model.fileDropActive() || m_model.dropTarget()) return;
    painter.save();
    painter.fillRect(rect(), QColor::fromRgbF(1, 1, 1, 0.75f));
    const QStringList& kinds = m_model.dropKinds();
    const double tile = 61.6;
    QFont heading = interFont(18.7, 600);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, -0.187);
    const QFont body = interFont(15.4, 400);
    const double headingH = QFontMetricsF(heading).height();
    const double bodyH = QFontMetricsF(body).height();
    const bool symbols = !kinds.isEmpty();
    const double rowH = symbols ? bodyH + 8.8 + 17.6 : bodyH;
    const double total = tile + 13.2 + 4.4 + headingH + 13.2 + rowH;
    double y = (height() - total) / 2;
    const double cx = width() / 2.0;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tileRect(cx - tile / 2, y, tile, tile);
    for (int i = 6; i >= 1; --i) { // the accent's soft shadow, 8.8 down
        const double g = 13.2 * i / 6;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 113 / 255.f, 227 / 255.f, 0.45f / 10));
        painter.drawRoundedRect(tileRect.translated(0, 8.8).adjusted(-g / 2, -g / 2, g / 2, g / 2), 19.8 + g / 2,
                                19.8 + g / 2);
    }
    painter.setBrush(Theme::accent());
    painter.drawRoundedRect(tileRect, 19.8, 19.8);
    Symbols::draw(painter, tileRect, QStringLiteral("document.badge.arrow.up"), Qt::white, 24.2);
    y += tile + 13.2 + 4.4;
    painter.setFont(heading);
    painter.setPen(colorFromHex(0x1C1C1E));
    const QString text = QStringLiteral("Drop to add to ") + folderTitle();
    painter.drawText(QRectF(35.2, y, width() - 70.4, headingH), Qt::AlignHCenter,
                     QFontMetricsF(heading).elidedText(text, Qt::ElideRight, width() - 70.4));
    y += headingH + 13.2;
    painter.setFont(body);
    painter.setPen(colorFromHex(0x48484A));
    if (!symbols) {
        painter.drawText(QRectF(0, y, width(), bodyH), Qt::AlignHCenter,
                         QStringLiteral("Files, folders, web links and text"));
    } else {
        const QString count =
            kinds.size() == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(kinds.size());
        drawTabular(painter, QRectF(0, y, width(), bodyH), Qt::AlignHCenter, count, body);
        y += bodyH + 8.8;
        const qsizetype shown = std::min<qsizetype>(6, kinds.size());
        const QString more = kinds.size() > 6 ? QStringLiteral("+%1").arg(kinds.size() - 6) : QString();
        const QFont small = interFont(13.2, 400);
        const double moreW = more.isEmpty() ? 0 : tabularLine(more, small).width() + 6.6;
        double x = cx - (shown * 17.6 + (shown - 1) * 6.6 + moreW) / 2;
        const QColor tertiary = colorFromHex(0x6E6E73);
        for (qsizetype i = 0; i < shown; ++i) {
            const QString& kind = kinds[i];
            const QString symbol = kind == QLatin1String("image")    ? QStringLiteral("photo")
                                   : kind == QLatin1String("folder") ? QStringLiteral("folder")
                                   : kind == QLatin1String("link")   ? QStringLiteral("globe")
                                   : kind == QLatin1String("text")   ? QStringLiteral("doc.text")
                                                                     : QStringLiteral("doc");
            Symbols::draw(painter, QRectF(x, y, 17.6, 17.6), symbol, tertiary, 14.3);
            x += 17.6 + 6.6;
        }
        if (!more.isEmpty()) {
            painter.setPen(tertiary);
            drawTabular(painter, QRectF(x, y, moreW, 17.6), Qt::AlignLeft | Qt::AlignVCenter, more, small);
        }
    }
    painter.restore();
}

QString CanvasScreen::hintText() const
{
    const Library& library = m_model.library();
    if (m_model.fileDropActive() && m_model.dropTarget()) {
        const Node* n = library.nodePtr(*m_model.dropTarget());
        return QStringLiteral("Drop into ") + (n ? n->title : QStringLiteral("folder"));
    }
    if (!m_model.drag()) return {};
    if (const auto& fan = m_model.fanTarget())
        return CanvasModel::fanID(*fan) ? QStringLiteral("Release to add to the fan")
                                        : QStringLiteral("Release to make a fan");
    if (const auto& up = m_model.upTarget()) {
        if (up->folder)
            if (const Node* n = library.nodePtr(*up->folder))
                return QStringLiteral("Move to ") + (n->title.isEmpty() ? QStringLiteral("Corbelia") : n->title);
        const auto space = library.space();
        return QStringLiteral("Move to ") + (space ? space->name : QStringLiteral("My Space"));
    }
    return {};
}

void CanvasScreen::paintHint(QPainter& painter, const QString& text, bool symbol)
{
    const QFont font = interFont(14.3, 500);
    const QFontMetricsF metrics(font);
    const double symbolW = symbol ? 13.42 + 6.6 : 0;
    const double maxW = width() - 35.2;
    // The words get a point to spare: given just their advance, the eliding
    // measure, which rounds otherwise, cut the last letters of a hint that fits.
    const double w = std::min(maxW, std::ceil(metrics.horizontalAdvance(text)) + 1 + symbolW + 35.2);
    const double h = 44;
    const QRectF pill(width() / 2.0 - w / 2, height() - 105.6 - h, w, h);
    painter.save();
    QPainterPath shape;
    shape.addRoundedRect(pill, h / 2, h / 2);
    GlassBackground::paint(painter, this, shape, false);
    const QColor content = QColor::fromRgbF(1, 1, 1, 0.96f);
    double x = pill.left() + 17.6;
    if (symbol) {
        Symbols::draw(painter, QRectF(x, pill.top(), 13.42, h), QStringLiteral("rectangle.stack"), content, 13.42);
        x += symbolW;
    }
    painter.setFont(font);
    painter.setPen(content);
    painter.drawText(QRectF(x, pill.top(), pill.right() - 17.6 - x, h), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(text, Qt::ElideRight, pill.right() - 17.6 - x));
    painter.restore();
}

// ---- Pointer ----

void CanvasScreen::press(QMouseEvent* event, int clicks)
{
    if (event->button() != Qt::LeftButton) {
        if (event->button() == Qt::MiddleButton) {
            auto e = pointerEvent(this, CanvasModel::PointerEvent::Type::otherDown, event->position(),
                                  event->globalPosition(), event->modifiers());
            e.button = 2;
            m_model.middleMouse(e);
        }
        return;
    }
    pressClicks = clicks;
    const QPointF at = event->position();
    bool onChip = false;
    const std::optional<QString> key = CardLayer::hit(m_model, CardLayer::slots(m_model, openMenuID()), at, &onChip);
    if (onChip) {
        // The chip's own press: the card neither moves nor changes its selection.
        m_chipPress = key;
        update();
        return;
    }
    m_press = Press{key, at};
    if (m_press->card)
        m_model.pressCard(*m_press->card, at, QSizeF(0, 0));
    else
        m_model.canvasDragChanged(at, at);
    update();
}

void CanvasScreen::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    press(event, 1);
}

void CanvasScreen::mouseDoubleClickEvent(QMouseEvent* event)
{
    press(event, 2);
}

void CanvasScreen::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    if (event->buttons() & Qt::MiddleButton) {
        auto e = pointerEvent(this, CanvasModel::PointerEvent::Type::otherDragged, at, event->globalPosition(),
                              event->modifiers());
        e.button = 2;
        m_model.middleMouse(e);
    }
    if (m_press && (event->buttons() & Qt::LeftButton)) {
        const QPointF d = at - m_press->start;
        if (m_press->card)
            m_model.pressCard(*m_press->card, at, QSizeF(d.x(), d.y()));
        else
            m_model.canvasDragChanged(m_press->start, at);
    }
    m_model.trackPointer(
        pointerEvent(this, CanvasModel::PointerEvent::Type::moved, at, event->globalPosition(), event->modifiers()));
    trackChip(at);
    // The pointing hand over a card; the selection cross while a marquee is drawn.
    if (m_model.marquee())
        setCursor(Qt::CrossCursor);
    else if (!m_model.panning() && cardAt(at) && !m_model.renaming())
        setCursor(Qt::PointingHandCursor);
    else if (!m_model.panning())
        unsetCursor();
}

void CanvasScreen::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton) {
        auto e = pointerEvent(this, CanvasModel::PointerEvent::Type::otherUp, event->position(),
                              event->globalPosition(), event->modifiers());
        e.button = 2;
        m_model.middleMouse(e);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    if (m_chipPress) {
        releaseChip(event->position());
        return;
    }
    endPress(event->position());
}

void CanvasScreen::trackChip(QPointF at)
{
    std::optional<QString> over;
    if (!m_chipPress) {
        bool onChip = false;
        const std::optional<QString> key =
            CardLayer::hit(m_model, CardLayer::slots(m_model, openMenuID()), at, &onChip);
        if (onChip) over = key;
    } else {
        over = m_chipHover;
    }
    if (over == m_chipHover) return;
    m_chipHover = over;
    update();
}

void CanvasScreen::releaseChip(QPointF at)
{
    const QString key = *m_chipPress;
    m_chipPress.reset();
    update();
    const QList<CardSlot> slots = CardLayer::slots(m_model, openMenuID());
    for (const CardSlot& slot : slots) {
        if (slot.key() != key) continue;
        const QPointF centre = CardLayer::centre(m_model, slot);
        const QPointF topLeft(centre.x() - slot.size.width() / 2, centre.y() - slot.size.height() / 2);
        OptionsChip::release(m_model, slot, m_model.canvasPoint(at) - topLeft);
        return;
    }
}

void CanvasScreen::endPress(std::optional<QPointF> at)
{
    if (!m_press) return;
    const Press press = *m_press;
    m_press.reset();
    if (press.card) {
        if (at) m_model.endDrag(*press.card);
    } else if (at) {
        m_model.endCanvasDrag(*at);
    }
    // A gesture the system ended without a release is cleared next turn,
    // after the end handlers above have run.
    QPointer<CanvasScreen> self(this);
    const std::optional<QString> card = press.card;
    QTimer::singleShot(0, this, [self, card] {
        if (!self) return;
        if (card)
            self->m_model.cancelCardDrag(*card);
        else
            self->m_model.cancelCanvasGestures();
    });
    update();
}

void CanvasScreen::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!m_model.drag()) m_model.setHover(std::nullopt);
    if (m_chipHover && !m_chipPress) {
        m_chipHover.reset();
        update();
    }
}

void CanvasScreen::wheelEvent(QWheelEvent* event)
{
    auto e = pointerEvent(this, CanvasModel::PointerEvent::Type::wheel, event->position(), event->globalPosition(),
                          event->modifiers());
    if (!event->pixelDelta().isNull()) {
        e.precise = true;
        e.delta = event->pixelDelta();
    } else {
        // A notch of a mouse wheel scrolls three lines.
        e.precise = false;
        e.delta = QPointF(event->angleDelta()) / 40.0;
    }
    if (m_model.scrollWheel(e))
        event->accept();
    else
        event->ignore();
}

// ---- Drops from other applications ----

void CanvasScreen::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData() || !FileDrop::accepts(m_model, *event->mimeData())) {
        event->ignore();
        return;
    }
    m_model.setFileDropActive(true);
    m_model.setDropKinds(FileDrop::kinds(*event->mimeData()));
    dragMoveEvent(event);
}

void CanvasScreen::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData() || !FileDrop::accepts(m_model, *event->mimeData())) {
        event->ignore();
        return;
    }
    // Files may go into the folder card under the pointer; links and text never do.
    std::optional<QString> target;
    if (FileDrop::carriesFiles(*event->mimeData())) target = m_model.folderTarget({}, event->position());
    if (target != m_model.dropTarget()) m_model.setDropTarget(target);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CanvasScreen::dragLeaveEvent(QDragLeaveEvent* event)
{
    QWidget::dragLeaveEvent(event);
    endFileDrag();
}

void CanvasScreen::endFileDrag()
{
    m_model.setFileDropActive(false);
    m_model.setDropTarget(std::nullopt);
    m_model.setDropKinds({});
}

void CanvasScreen::dropEvent(QDropEvent* event)
{
    const std::optional<QString> target = m_model.dropTarget();
    endFileDrag();
    setFocus(Qt::OtherFocusReason);
    if (event->mimeData()) FileDrop::perform(m_model, *event->mimeData(), event->position(), target);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace corbelia
