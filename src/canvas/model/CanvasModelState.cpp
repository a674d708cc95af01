/*
 * Holds the state the canvas model's layers share and reacts when it changes. The setters that
 * signal do so only when assignChanged reports a difference, and the selection and the drag go on
 * to a reaction of their own. These reactions keep two rules: a member of a fan on the shown
 * canvas is selected as the fan's card, and fan and up targets are cleared when there is no drag.
 * A card key is either a plain node id or a fan's id behind the prefix "fan:", and the helpers at
 * the end convert between them.
 */
#include "canvas/model/CanvasModel.h"

#include "canvas/model/CanvasPasteResponder.h"

#include "chrome/CanvasPanes.h"
#include "chrome/CanvasSurfaces.h"
#include "canvas/cards/Changed.h"
#include "canvas/cards/FolderCardView.h"
#include "library/Library.h"

#include <QTimer>
#include <QWidget>

namespace corbelia {

namespace {

const QSet<QString> laidOutKeys{QStringLiteral("dock"), QStringLiteral("zoom"), QStringLiteral("actions")};

} // namespace

CanvasModelState::CanvasModelState(Library& library, QObject* parent)
    : ChromeCanvas(parent)
    , m_library(library)
{
    prewarmCardShadows();
}

CanvasModelState::~CanvasModelState() = default;

// The cast is unchecked, so every CanvasModelState has to be part of a CanvasModel. It must not be
// used from this class's constructor or destructor, when the derived object does not exist.
CanvasModel& CanvasModelState::model()
{
    return static_cast<CanvasModel&>(*this);
}

const CanvasModel& CanvasModelState::model() const
{
    return static_cast<const CanvasModel&>(*this);
}

void CanvasModelState::later(double seconds, std::function<void()> work)
{
    // With this as the context object, Qt drops the call if the model is destroyed first, so the
    // work may capture the model's pointer. Other captures should be copies, since the caller has
    // returned by then. A delay of 0.6 becomes 600 milliseconds.
    QTimer::singleShot(int(std::lround(seconds * 1000)), this, std::move(work));
}

QWidget* CanvasModelState::window() const
{
    return m_window.data();
}

// ---- Setters ----

void CanvasModelState::setWindow(QWidget* window)
{
    // A null window is allowed: it is stored, and the installing steps then do nothing.
    const bool changed = m_window.data() != window;
    m_window = window;
    if (changed) installOnWindow();
}

void CanvasModelState::installOnWindow()
{
    // Mouse-moved events reach the canvas's monitors without a button held.
    if (m_window) m_window->setMouseTracking(true);
    installPasteResponder();
}

void CanvasModelState::installPasteResponder()
{
    if (!m_window) return;
    // One responder per window: a window the canvas comes back to keeps it.
    CanvasPasteResponder* responder = CanvasPasteResponder::of(m_window);
    if (!responder) responder = new CanvasPasteResponder(m_window);
    // Set again even on a responder that was already there, which may still point to another
    // model.
    responder->model = &model();
    m_pasteResponder = responder;
}

void CanvasModelState::setFrameInWindow(const QRectF& frame)
{
    if (assignChanged(m_frameInWindow, frame)) Q_EMIT frameInWindowChanged();
}

void CanvasModelState::setSelection(const QSet<QString>& keys)
{
    // The old value is copied because the reaction runs even when nothing changed. Setting an
    // empty selection again therefore still clears the deliberate flag.
    const QSet<QString> previous = m_selection;
    if (assignChanged(m_selection, keys)) Q_EMIT selectionChanged();
    selectionDidChange(previous);
}

void CanvasModelState::setDeliberate(bool on)
{
    if (assignChanged(m_deliberate, on)) Q_EMIT deliberateChanged();
}

void CanvasModelState::setRenaming(const std::optional<QString>& key)
{
    if (!assignChanged(m_renaming, key)) return;
    Q_EMIT renamingChanged();
    model().refreshCards(); // the card whose title is edited is always drawn
}

void CanvasModelState::setDropTarget(const std::optional<QString>& key)
{
    if (assignChanged(m_dropTarget, key)) Q_EMIT targetsChanged(Animation::none());
}

void CanvasModelState::setFileDropActive(bool on)
{
    if (assignChanged(m_fileDropActive, on)) Q_EMIT fileDropChanged();
}

void CanvasModelState::setDropKinds(const QStringList& kinds)
{
    if (assignChanged(m_dropKinds, kinds)) Q_EMIT fileDropChanged();
}

void CanvasModelState::setUpTarget(const std::optional<UpTarget>& target)
{
    if (assignChanged(m_upTarget, target)) Q_EMIT targetsChanged(Animation::none());
}

void CanvasModelState::setFanTarget(const std::optional<QString>& key)
{
    if (assignChanged(m_fanTarget, key)) Q_EMIT targetsChanged(Animation::none());
}

void CanvasModelState::setDrag(const std::optional<Drag>& drag)
{
    // Only the ids of the old drag are kept. A drag that merely moves signals dragChanged, but
    // dragDidChange sees the same ids and refreshes no cards.
    std::optional<QStringList> previous;
    if (m_drag) previous = m_drag->ids;
    if (assignChanged(m_drag, drag)) Q_EMIT dragChanged();
    dragDidChange(previous);
}

void CanvasModelState::setOpenPage(const std::optional<Node>& page)
{
    if (assignChanged(m_openPage, page)) Q_EMIT screensChanged();
    // Outside the change check on purpose of effect: opening the page that is already open still
    // brings the main pane back and focuses it.
    if (m_openPage)
        if (CanvasPanes* panes = CanvasPanes::current()) {
            panes->returnToMain();
            panes->focusMain();
        }
}

void CanvasModelState::setOpenLink(const std::optional<Node>& link)
{
    if (assignChanged(m_openLink, link)) Q_EMIT screensChanged();
    if (m_openLink)
        if (CanvasPanes* panes = CanvasPanes::current()) {
            panes->returnToMain();
            panes->focusMain();
        }
}

void CanvasModelState::setShowTrash(bool on)
{
    if (assignChanged(m_showTrash, on)) Q_EMIT showTrashChanged();
    if (m_showTrash) {
        if (CanvasPanes* panes = CanvasPanes::current()) panes->returnToMain();
        // The spread goes without its folding animation, and at once, because the trash takes the
        // canvas's place.
        model().closeSpread(false);
    }
}

QHash<QString, QRectF> CanvasModelState::chromeFrames() const
{
    QHash<QString, QRectF> all = m_quietChrome;
    all.insert(m_laidOutChrome);
    return all;
}

void CanvasModelState::setChromeFrames(const QHash<QString, QRectF>& frames)
{
    // Only the dock, zoom and actions frames are observed: the breadcrumb,
    // the space pill and the panes move often and redraw nothing.
    QHash<QString, QRectF> laidOut;
    QHash<QString, QRectF> quiet;
    for (auto it = frames.cbegin(); it != frames.cend(); ++it)
        (laidOutKeys.contains(it.key()) ? laidOut : quiet).insert(it.key(), it.value());
    // Both maps are rebuilt from the full set, so a key missing from the argument disappears. The
    // quiet frames are stored before the signal, so that a listener calling chromeFrames sees both
    // halves up to date.
    m_quietChrome = quiet;
    if (assignChanged(m_laidOutChrome, laidOut)) Q_EMIT chromeFramesChanged();
}

void CanvasModelState::setChromeFrame(const QString& key, const QRectF& frame)
{
    // One frame is changed by merging both maps, editing the result and splitting it again. The
    // signal still depends only on the observed frames, so moving any other part stays silent.
    QHash<QString, QRectF> all = chromeFrames();
    all.insert(key, frame);
    setChromeFrames(all);
}

void CanvasModelState::removeChromeFrame(const QString& key)
{
    QHash<QString, QRectF> all = chromeFrames();
    all.remove(key);
    setChromeFrames(all);
}

// ---- Reactions ----

void CanvasModelState::selectionDidChange(const QSet<QString>& previous)
{
    // The flag stops the nested setSelection from mapping again. Without it the calls could go on
    // without end: a member of a fan in another folder keeps its plain key in cardKey, yet
    // isFanMember stays true for it.
    if (!m_standingIn) {
        const bool holdsMember = std::any_of(m_selection.cbegin(), m_selection.cend(),
                                             [this](const QString& key) { return isFanMember(key); });
        if (holdsMember) {
            // Selecting a member of a fan on the shown canvas selects the fan's card.
            QSet<QString> mapped;
            // Members of one fan collapse into a single key. With a and b in fan f and c on its
            // own, the set a, b, c becomes fan:f and c.
            for (const QString& key : std::as_const(m_selection)) mapped.insert(cardKey(key));
            m_standingIn = true;
            setSelection(mapped);
            m_standingIn = false;
            // The nested call has already run the rest of this reaction for the mapped selection.
            return;
        }
    }
    if (m_selection.isEmpty()) setDeliberate(false);
    if (m_selection != previous)
        if (CanvasCoworker* coworker = CanvasCoworker::current())
            coworker->recordSelection(model().expandFanKeys(QStringList(m_selection.cbegin(), m_selection.cend())));
}

void CanvasModelState::dragDidChange(const std::optional<QStringList>& previousIDs)
{
    // The cards are refreshed when a drag begins, ends or carries different ids, and not for each
    // step of its movement.
    const bool began = m_drag && !previousIDs;
    const bool ended = !m_drag && previousIDs;
    const bool other = m_drag && previousIDs && m_drag->ids != *previousIDs;
    if (began || ended || other) model().refreshCards();
    // Without a drag neither target has a meaning. The drop target is not reset here, so ending a
    // drag through setDrag alone leaves it set.
    if (!m_drag) {
        setFanTarget(std::nullopt);
        setUpTarget(std::nullopt);
    }
}

// ---- Card keys ----

QString CanvasModelState::fanKey(const QString& fanID)
{
    return QStringLiteral("fan:") + fanID;
}

std::optional<QString> CanvasModelState::fanID(const QString& key)
{
    if (!isFanKey(key)) return std::nullopt;
    // Four is the length of the prefix "fan:", so "fan:ab12" gives "ab12". The prefix in fanKey
    // and this number have to change together.
    return key.mid(4);
}

bool CanvasModelState::isFanMember(const QString& key) const
{
    if (fanID(key)) return false;
    return Fans::shared().fanContaining(key).has_value();
}

QString CanvasModelState::cardKey(const QString& key) const
{
    if (fanID(key)) return key;
    // Only a fan in the shown folder stands in for its members. A card whose fan lies in another
    // folder keeps its own key, because that fan has no card on this canvas.
    if (const std::optional<Fans::Fan> fan = Fans::shared().fanContaining(key); fan && fan->parentID == m_folderID)
        return fanKey(fan->id);
    return key;
}

} // namespace corbelia
