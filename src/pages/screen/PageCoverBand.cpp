/*
 * Paints a page's cover and lets the user change or remove it. A pill of two buttons fades in over
 * the band while the pointer is on it, its menu is open or a button has the keyboard. Changing
 * opens a menu holding the picker; a choice there runs through a callback that closes the menu and
 * passes a "tone:" or "file:" value to the owner's setCover action. The band does not take up that
 * value itself: it repaints when its own setCover is called with it. An upload ends later, so its
 * callbacks hold copies and no pointer to a widget.
 */
#include "pages/screen/PageCoverBand.h"

#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/Motion.h"
#include "interface/PressStyle.h"
#include "interface/Toasts.h"
#include "pages/document/CoverStore.h"
#include "pages/tools/MenuAnchor.h"
#include "pages/document/PageCover.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QPropertyAnimation>
#include <QTimer>

namespace corbelia {

void paintCSSGradient(QPainter& painter, const QRectF& rect, const QColor& from, const QColor& to, double degrees)
{
    // The two points come back as fractions of the rectangle, so they are scaled by its size and
    // moved to its corner: 0.25 across a rectangle 200 wide with its left at 10 is x = 60.
    const auto [start, end] = cssGradientPoints(rect.size(), degrees);
    QLinearGradient gradient(rect.left() + start.x() * rect.width(), rect.top() + start.y() * rect.height(),
                             rect.left() + end.x() * rect.width(), rect.top() + end.y() * rect.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(rect, gradient);
}

PageCoverBand::PageCoverBand(Node node, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_node(std::move(node))
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("PageCoverBand"));
    setAttribute(Qt::WA_Hover);
    m_tools = new GlassPill(false, false, this);
    m_tools->setObjectName(QStringLiteral("CoverTools"));
    m_change = new GlassTextButton(QStringLiteral("Change cover"), std::nullopt, false, false, [this] { changeCover(); });
    m_change->setObjectName(QStringLiteral("changeCover"));
    m_tools->addItem(m_change);
    m_remove = new GlassTextButton(QStringLiteral("Remove"), std::nullopt, false, false, [this] { removeCover(); });
    m_remove->setObjectName(QStringLiteral("removeCover"));
    m_remove->setAccessibleName(QStringLiteral("Remove cover"));
    m_tools->addItem(m_remove);
    m_tools->resize(m_tools->sizeHint());
    m_toolsFade = new QGraphicsOpacityEffect(m_tools);
    // Nearly clear but not hidden: a hidden widget cannot take the keyboard, and Tab must be able
    // to reach the buttons before they are seen.
    m_toolsFade->setOpacity(0.001);
    m_tools->setGraphicsEffect(m_toolsFade);
    // The pill stays up while its own menu is open, so a menu opening or closing has to be
    // followed by a new look at the state.
    connect(&MenuCenter::shared(), &MenuCenter::currentChanged, this, &PageCoverBand::refreshTools);
    // Focus events go to the buttons and not to the band, so the band listens in on them.
    for (QWidget* w : {m_change, m_remove}) w->installEventFilter(this);
}

void PageCoverBand::takeTabPlaceBefore(QWidget* next)
{
    // After the stop before `next`, as they are drawn above it.
    QWidget* before = next->previousInFocusChain();
    while (before != next && before->focusPolicy() == Qt::NoFocus) before = before->previousInFocusChain();
    // Either the walk came full circle and found no stop, or the tools already stand there. Going
    // on in the second case would ask a button to follow itself.
    if (before == next || before == m_change || before == m_remove) return;
    setTabOrder(before, m_change);
    setTabOrder(m_change, m_remove);
}

bool PageCoverBand::eventFilter(QObject* watched, QEvent* event)
{
    // The keyboard on either tool shows them, as the pointer does.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) refreshTools();
    return QWidget::eventFilter(watched, event);
}

// Changes what is drawn and saves nothing; the same value again costs no repaint.
void PageCoverBand::setCover(const QString& cover)
{
    if (cover == m_cover) return;
    m_cover = cover;
    update();
}

void PageCoverBand::setEditable(bool editable)
{
    m_editable = editable;
    // On a locked page the pill is truly hidden, which takes its buttons out of the Tab order as
    // well.
    m_tools->setVisible(editable);
    refreshTools();
}

// The three reasons to show the tools count only on an editable page. With no focus widget the
// last test is simply false.
bool PageCoverBand::toolsShown() const
{
    return m_editable &&
           (m_hover || MenuCenter::shared().isOpen(menuID()) || m_tools->isAncestorOf(QApplication::focusWidget()));
}

void PageCoverBand::refreshTools()
{
    const double target = toolsShown() ? 1.0 : 0.001;
    // A fade under way counts as where it goes: the keyboard coming back
    // before a fade out has moved the pill turns it round.
    const bool fading = m_toolsFading && m_toolsFading->state() == QAbstractAnimation::Running;
    // Say a fade out is at 0.4 on its way to 0.001 when the pointer returns. Comparing the target
    // 1.0 with 0.001 and not with 0.4 tells that the fade must turn, and a repeated call towards
    // the same end leaves the running fade alone.
    const double going = fading ? m_toolsFading->endValue().toDouble() : m_toolsFade->opacity();
    if (std::abs(going - target) < 1e-6) return;
    if (fading) m_toolsFading->stop();
    // No start value is set, so the new fade begins at the present opacity and a turn in the
    // middle does not jump.
    auto* fade = new QPropertyAnimation(m_toolsFade, "opacity", this);
    m_toolsFading = fade;
    fade->setDuration(150);
    fade->setEasingCurve(curveA());
    fade->setEndValue(target);
    // The animation deletes itself when it stops, which is why m_toolsFading is a QPointer: it
    // falls back to null and is never left dangling.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Works as a toggle: a second press while the menu is open closes it.
void PageCoverBand::changeCover()
{
    MenuCenter& menus = MenuCenter::shared();
    if (menus.isOpen(menuID())) {
        menus.close();
        return;
    }
    QPointer<PageCoverBand> self(this);
    const QString id = menuID();
    auto setCover = m_actions.setCover;
    auto folder = m_actions.coversFolder;
    // Captures the id and the action by value, not the band, as an upload may call it after the
    // band is gone.
    auto pick = [id, setCover](const QString& value) {
        // A late upload may find another menu open by now; asking for this id keeps that one from
        // being closed.
        if (MenuCenter::shared().isOpen(id)) MenuCenter::shared().close();
        if (setCover) setCover(value);
    };
    // Opened from the keyboard, the menu takes it, on its first swatch; it
    // gives it back to "Change cover" as it closes. The picker is made once
    // for the menu: made again as the menu fades out, it would take the
    // keyboard back from "Change cover" and lose it when the fade ends.
    const bool byKeys = m_change->hasFocus();
    QPointer<QWidget> change(m_change);
    MenuEntry covers = MenuEntry::custom(QStringLiteral("covers"), [pick, folder, byKeys] {
        auto* picker = new CoverPicker(pick, folder);
        if (byKeys) picker->takeKeysWhenShown();
        return picker;
    });
    covers.keepsView = true;
    std::vector<MenuEntry> entries = {std::move(covers)};
    menus.open(id, menuAnchor(m_change), MenuPlacement::bottomEnd, 284, std::move(entries), std::nullopt, false, false,
               std::nullopt, [change] {
                   // The keyboard goes back to "Change cover" only if it is still inside the
                   // picker, found by walking up the parents of the focus widget. If the user has
                   // moved on to another field, it stays there.
                   QWidget* focus = QApplication::focusWidget();
                   bool inPicker = false;
                   for (QWidget* w = focus; w; w = w->parentWidget())
                       inPicker |= qobject_cast<CoverPicker*>(w) != nullptr;
                   if (change && change->isVisible() && inPicker) change->setFocus(Qt::OtherFocusReason);
               });
    refreshTools();
}

void PageCoverBand::removeCover()
{
    if (m_actions.remove) m_actions.remove();
}

// Tries a tone, then a picture. A picture that cannot be loaded, or a value that is neither, ends
// at the plain fill on the last line, so the band is never left unpainted.
void PageCoverBand::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    const CoverDrawing drawing = CoverDrawing::of(m_cover);
    if (const auto* tone = std::get_if<CoverDrawing::Tone>(&drawing.kind)) {
        paintCSSGradient(p, box, tone->from, tone->to, 135);
        return;
    }
    if (const auto* picture = std::get_if<CoverDrawing::Picture>(&drawing.kind)) {
        const QString folder = m_actions.coversFolder ? m_actions.coversFolder() : QString();
        if (const auto image = CoverStore::coverImage(picture->file, folder); image && !image->isNull()) {
            // Scaled to fill, centred, clipped to the band.
            const QSizeF size = QSizeF(image->size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                                size.width(), size.height());
            p.setClipRect(box);
            p.drawImage(target, *image);
            return;
        }
    }
    p.fillRect(box, coverPlainFill());
}

void PageCoverBand::resizeEvent(QResizeEvent*)
{
    // Keeps the pill 17.6 from the right edge and 13.2 from the foot. In a band of 800 by 200, a
    // pill of 200 by 40 lands at 582, 147 after rounding.
    const QSize size = m_tools->sizeHint();
    m_tools->setGeometry(int(std::lround(width() - 17.6 - size.width())),
                         int(std::lround(height() - 13.2 - size.height())), size.width(), size.height());
}

void PageCoverBand::enterEvent(QEnterEvent*)
{
    m_hover = true;
    refreshTools();
}

void PageCoverBand::leaveEvent(QEvent*)
{
    m_hover = false;
    refreshTools();
}

// The picker -----------------------------------------------------------------

// One tone swatch (index 0 to 5) or the upload capsule (6).
class CoverPicker::Choice : public QAbstractButton {
public:
    Choice(CoverPicker& picker, int index)
        : QAbstractButton(&picker)
        , m_picker(picker)
        , m_index(index)
        , m_press(new PressStyle(this))
    {
        // Tab focus without click focus: pressing with the mouse does not move the keyboard here,
        // so the strong ring stays a sign of keyboard use.
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        if (upload()) {
            setObjectName(QStringLiteral("coverUpload"));
            setText(QStringLiteral("Upload a picture"));
        } else {
            // A tone named "blue" would give the object name "cover:blue" and the text "Blue
            // cover".
            const QString name = QLatin1String(coverTones()[size_t(index)].name);
            setObjectName(QStringLiteral("cover:") + name);
            setText(name.left(1).toUpper() + name.mid(1) + QStringLiteral(" cover"));
        }
        setAccessibleName(text());
        connect(this, &QAbstractButton::clicked, this, [this] { m_picker.choose(m_index); });
    }
    // The upload comes right after the last tone, so its index equals the number of tones. Code
    // that looks up a tone by index has to rule this one out first.
    bool upload() const { return m_index == int(coverTones().size()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_press->apply(p);
        const QRectF r = rect();
        const bool lit = hasFocus();
        if (upload()) {
            const QPainterPath capsule = Effects::capsule(r);
            p.fillPath(capsule, QColor::fromRgbF(1, 1, 1, underMouse() ? 0.18f : 0.12f));
            // The pen is 2 wide and centred on its path, so a path inset by 1 keeps the whole
            // stroke inside the button. The swatch ring does the same, with its radius down from
            // 17.6 to 16.6.
            if (lit) strokeRing(p, Effects::capsule(r.adjusted(1, 1, -1, -1)), 0.95);
            p.setFont(interFont(14.3, 500));
            p.setPen(QColor::fromRgbF(1, 1, 1, 0.95f));
            p.drawText(r, Qt::AlignCenter, text());
            return;
        }
        const CoverTone& tone = coverTones()[size_t(m_index)];
        QPainterPath shape;
        shape.addRoundedRect(r, 17.6, 17.6);
        p.save();
        p.setClipPath(shape);
        paintCSSGradient(p, r, QColor(QRgb(tone.from)), QColor(QRgb(tone.to)), 135);
        p.restore();
        // The pointer's ring is faint; the keyboard's, on the choice Space
        // and Return press, stands out.
        if (m_picker.m_hovered == m_index || lit) {
            QPainterPath ring;
            ring.addRoundedRect(r.adjusted(1, 1, -1, -1), 16.6, 16.6);
            strokeRing(p, ring, lit ? 0.95 : 0.6);
        }
    }
    void enterEvent(QEnterEvent* e) override
    {
        QAbstractButton::enterEvent(e);
        setCursor(Qt::PointingHandCursor);
        // The upload never claims m_hovered; it brightens through underMouse() instead.
        if (!upload()) m_picker.m_hovered = m_index;
        m_picker.update();
        // Each choice repaints, so that the swatch which held the ring before loses it.
        for (Choice* c : std::as_const(m_picker.m_choices)) c->update();
    }
    void leaveEvent(QEvent* e) override
    {
        QAbstractButton::leaveEvent(e);
        // Cleared only if it is still this swatch's, so a leave that comes after the next swatch's
        // enter does not wipe the new ring.
        if (m_picker.m_hovered == m_index) m_picker.m_hovered.reset();
        update();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // The keypad flag is let through because Enter on the number pad carries it. With Shift,
        // Control or the like held, the key is left to the base class.
        if (e->modifiers() & ~Qt::KeypadModifier) return QAbstractButton::keyPressEvent(e);
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A held key does not press again, but its repeats are still swallowed here. Space
            // takes the default branch, where the base button handles it.
            if (!e->isAutoRepeat()) click();
            return;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down: m_picker.step(m_index, e->key()); return;
        default: QAbstractButton::keyPressEvent(e);
        }
    }
    void focusInEvent(QFocusEvent* e) override
    {
        QAbstractButton::focusInEvent(e);
        update();
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QAbstractButton::focusOutEvent(e);
        update();
    }

private:
    static void strokeRing(QPainter& p, const QPainterPath& ring, double opacity)
    {
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, float(opacity)), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(ring);
    }
    CoverPicker& m_picker;
    int m_index;
    PressStyle* m_press;
};

CoverPicker::CoverPicker(std::function<void(const QString&)> pick, std::function<QString()> coversFolder,
                         QWidget* parent)
    : QWidget(parent)
    , m_pick(std::move(pick))
    , m_folder(std::move(coversFolder))
{
    setObjectName(QStringLiteral("CoverPicker"));
    setFixedHeight(sizeHint().height());
    // The bound is inclusive: with six tones, 0 to 5 are swatches and 6 is the upload. A choice's
    // place in m_choices equals its index, which step() and resizeEvent() rely on.
    for (int i = 0; i <= int(coverTones().size()); ++i) m_choices.append(new Choice(*this, i));
    for (int i = 1; i < m_choices.size(); ++i) setTabOrder(m_choices[i - 1], m_choices[i]);
}

QList<QAbstractButton*> CoverPicker::choices() const
{
    QList<QAbstractButton*> all;
    for (Choice* c : m_choices) all.append(c);
    return all;
}

// The heights add up as 123.2 + 17.6 + 35.2 = 176, the foot of uploadRect(). A change to a row
// height or a gap has to be made in the two rect methods too.
QSize CoverPicker::sizeHint() const
{
    // Two rows of swatches and the upload button, 8.8 apart.
    return QSize(260, int(std::ceil(61.6 * 2 + 8.8 * 2 + 35.2)));
}

QRectF CoverPicker::swatchRect(int index) const
{
    // Two gaps come off the width and three columns share the rest. At 260 wide a swatch is 80.8,
    // and index 4 (second row, middle) sits at 89.6, 70.4.
    const double w = (width() - 2 * 8.8) / 3;
    return QRectF((index % 3) * (w + 8.8), (index / 3) * (61.6 + 8.8), w, 61.6);
}

QRectF CoverPicker::uploadRect() const
{
    return QRectF(0, 2 * (61.6 + 8.8), width(), 35.2);
}

void CoverPicker::takeKeysWhenShown()
{
    m_takeKeys = true;
    // If the picker is already on screen no show event will follow, so the handler is run by hand;
    // it does not use its argument.
    if (isVisible()) showEvent(nullptr);
}

void CoverPicker::showEvent(QShowEvent*)
{
    if (!m_takeKeys) return;
    // One request moves the keyboard once; a later show leaves it where it is.
    m_takeKeys = false;
    // Once the menu that holds it is on screen.
    QPointer<QAbstractButton> first(m_choices.value(0));
    // Not once a key closed the menu first: the picker still shows as it
    // fades out.
    QTimer::singleShot(0, this, [first] {
        if (first && first->isVisible() && MenuCenter::shared().current()) first->setFocus(Qt::TabFocusReason);
    });
}

void CoverPicker::resizeEvent(QResizeEvent*)
{
    // toRect() rounds the fractional layout to whole pixels.
    for (Choice* c : std::as_const(m_choices))
        c->setGeometry((c->upload() ? uploadRect() : swatchRect(m_choices.indexOf(c))).toRect());
}

bool CoverPicker::focusNextPrevChild(bool next)
{
    // Tab goes round the picker's own choices while the menu is open.
    const int n = int(m_choices.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (m_choices[i]->hasFocus()) at = i;
    if (at < 0) return QWidget::focusNextPrevChild(next);
    // Adding n before the second remainder keeps the index from going negative: Shift+Tab on 0 of
    // 7 gives -1, then 6. Tab on 6 gives 7, then 0.
    m_choices[((at + (next ? 1 : -1)) % n + n) % n]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Left and Right run on in reading order, from 3 back to 2 and from 5 on to the upload at 6, and
// stop at both ends. Down from 1 goes to 4, and from anywhere in the lower row to the upload. Up
// from the upload goes to 3, the first of the lower row. A key that leads nowhere leaves the focus
// alone.
void CoverPicker::step(int from, int key)
{
    // The tones stand in two rows of three with the upload across the foot.
    const int tones = int(coverTones().size());
    int to = from;
    switch (key) {
    case Qt::Key_Left: to = std::max(0, from - 1); break;
    case Qt::Key_Right: to = std::min(tones, from + 1); break;
    case Qt::Key_Up: to = from == tones ? tones - 3 : from >= 3 ? from - 3 : from; break;
    case Qt::Key_Down: to = from == tones ? from : from + 3 < tones ? from + 3 : tones; break;
    default: break;
    }
    if (to != from) m_choices[to]->setFocus(Qt::OtherFocusReason);
}

void CoverPicker::choose(int index)
{
    if (index < int(coverTones().size())) {
        if (m_pick) m_pick(QStringLiteral("tone:") + QLatin1String(coverTones()[size_t(index)].name));
        return;
    }
    const QString path = QFileDialog::getOpenFileName(window(), QString(), QString(),
                                                      QStringLiteral("Pictures (*.png *.jpg *.jpeg *.gif *.bmp *.webp "
                                                                     "*.tif *.tiff *.svg *.heic)"));
    // The path is empty when the dialog is cancelled; then nothing is picked and the cover stays.
    if (!path.isEmpty()) upload(path);
}

// Storing reports back through a callback. Success passes the stored name on as a "file:" value;
// failure picks nothing, so the page keeps its cover and a toast names the file.
void CoverPicker::upload(const QString& path)
{
    const QString folder = m_folder ? m_folder() : QString();
    // A copy, since the callback must not reach for m_pick in a picker that may be deleted by
    // then.
    auto pick = m_pick;
    const QString name = QFileInfo(path).fileName();
    // The store outlives the menu: the pick still lands when the menu has
    // closed meanwhile, so it runs in the application's context.
    CoverStore::storeCover(path, folder, qApp, [pick, name](const std::optional<QString>& stored) {
        if (stored) {
            if (pick) pick(QStringLiteral("file:") + *stored);
            return;
        }
        Toasts::shared().show(QStringLiteral("Couldn\u2019t use \u201C") + name + QStringLiteral("\u201D as a cover"),
                              QStringLiteral("Choose another picture, such as a JPEG or PNG."),
                              QStringLiteral("exclamationmark.circle"));
    });
}

} // namespace corbelia
