/*
 * Shows an item's title on a glass button and swaps in a line edit while it is being renamed. A
 * non-null m_field is the whole editing state: painting, sizing and the button's label all follow
 * it. startEditing() creates the field and remembers the item's id; commit() and cancel() both end
 * in closeField(), and only commit() may write to the library. A change of item commits first, so
 * the text reaches the item the edit began on.
 */
#include "chrome/CrumbTitle.h"

#include "chrome/ChromeCanvas.h"
#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/Theme.h"
#include "interface/TooltipCenter.h"
#include "library/Library.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

namespace corbelia {

namespace {

// What the crumb renames, by the kind of its item.
QString renamesHint(NodeKind kind)
{
    // Folders leave the switch for the return below, which gives every path a result without a
    // default label.
    switch (kind) {
    case NodeKind::page: return QStringLiteral("Renames the page");
    case NodeKind::file: return QStringLiteral("Renames the file");
    case NodeKind::link: return QStringLiteral("Renames the website");
    case NodeKind::folder: break;
    }
    return QStringLiteral("Renames the folder");
}

QFont crumbFont()
{
    return interFont(14.3, 500);
}

} // namespace

CrumbTitle::CrumbTitle(ChromeCanvas& model, const Node& node, double inset, double height, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_node(node)
    , m_inset(inset)
    , m_height(height)
{
    setObjectName(QStringLiteral("CrumbTitle"));
    m_button = new GlassButton(false, [](const QRectF& r) { return Effects::capsule(r); }, false, this);
    m_button->setLabelPainter([this](QPainter& p, const QRectF& r) {
        // The field shows the text during an edit; a label painted as well would show through its
        // transparent background.
        if (editing()) return;
        p.setFont(crumbFont());
        p.setPen(Theme::glassInk());
        const QRectF text = r.adjusted(m_inset * 1.1, 0, -m_inset * 1.1, 0);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(crumbFont()).elidedText(shownTitle(), Qt::ElideRight, text.width()));
    });
    connect(m_button, &QAbstractButton::clicked, this, [this] { startEditing(); });
    setNode(node);
}

QString CrumbTitle::currentTitle() const
{
    // The library's title wins over the copy in m_node, which serves only when the item is not
    // found there.
    if (const Node* n = m_model.library().nodePtr(m_node.id)) return n->title;
    return m_node.title;
}

QString CrumbTitle::shownTitle() const
{
    const QString t = currentTitle();
    return t.isEmpty() ? QStringLiteral("Corbelia") : t;
}

void CrumbTitle::setNode(const Node& node)
{
    // Must run before m_node is replaced. A new version of the same item leaves the open edit
    // alone.
    if (node.id != m_node.id && editing()) commit();
    m_node = node;
    // Each save of the item sets it again: a reader hears only a new name.
    if (m_button->accessibleName() != shownTitle()) m_button->setAccessibleName(shownTitle());
    if (m_button->accessibleDescription() != renamesHint(node.kind))
        m_button->setAccessibleDescription(renamesHint(node.kind));
    tooltip(m_button, QStringLiteral("Rename ") + shownTitle(), std::nullopt, TooltipSide::bottom);
    updateGeometry();
    update();
}

QSize CrumbTitle::sizeHint() const
{
    const QFontMetricsF metrics(crumbFont());
    const QString text = editing() ? (m_field->text().isEmpty() ? QStringLiteral("Corbelia") : m_field->text())
                                   : shownTitle();
    double w = std::ceil(metrics.horizontalAdvance(text)) + 2 * m_inset * 1.1;
    // The width has a floor that grows with the height, a larger one of twelve zeros while editing
    // if those are wider, and a cap of 352. With a height of 30 the floor is 33 + 17.6 = 50.6,
    // returned as 51.
    w = std::max(w, m_height * 1.1 + 17.6);
    if (editing()) w = std::max(w, std::ceil(metrics.horizontalAdvance(QStringLiteral("000000000000"))));
    w = std::min(w, 352.0);
    return QSize(int(std::ceil(w)), int(std::round(m_height * 1.1)));
}

void CrumbTitle::resizeEvent(QResizeEvent*)
{
    m_button->setDesignSize(QSizeF(size()));
    m_button->setGeometry(rect());
    if (m_field)
        m_field->setGeometry(rect().adjusted(int(m_inset * 1.1), 0, -int(m_inset * 1.1), 0));
}

void CrumbTitle::paintEvent(QPaintEvent*)
{
    if (!editing()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Effects::capsule(QRectF(rect())), QColor::fromRgbF(1, 1, 1, 0.22f));
}

void CrumbTitle::startEditing()
{
    if (editing()) return;
    TooltipCenter::shared().dismiss();
    // Kept apart from m_node, so that commit() has the right target whatever item is shown by
    // then.
    m_editingID = m_node.id;
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("CrumbTitleField"));
    m_field->setAccessibleName(QStringLiteral("Folder name"));
    m_field->setFrame(false);
    m_field->setFont(crumbFont());
    m_field->setPlaceholderText(QStringLiteral("Corbelia"));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: rgba(255,255,255,245); }"));
    m_field->setText(currentTitle());
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { commit(); });
    // Connected after setText(), so the initial title does not trigger it. The parent is told on
    // the next turn of the event loop, through a guarded pointer because it may be gone by then.
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        updateGeometry();
        if (parentWidget()) QTimer::singleShot(0, parentWidget(), [w = QPointer<QWidget>(parentWidget())] {
                if (w) w->updateGeometry();
            });
    });
    // Clicks pass through the button for as long as the field is open; closeField() turns this
    // back.
    m_button->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_button->setCursor(Qt::IBeamCursor);
    // Opening the field does not resize this widget, so the handler is called directly to place
    // it; it ignores its event argument.
    resizeEvent(nullptr);
    m_field->show();
    updateGeometry();
    QPointer<QLineEdit> field = m_field;
    QTimer::singleShot(0, this, [field] {
        if (!field) return;
        field->setFocus(Qt::OtherFocusReason);
        // Typing replaces the title, as in the card's field.
        field->selectAll();
    });
    update();
}

void CrumbTitle::closeField()
{
    if (!m_field) return;
    QLineEdit* field = m_field;
    // Cleared, and the filter removed, before hide(): hiding a focused field sends a focus-out,
    // which would otherwise queue another commit. Deletion waits because this can run inside the
    // field's own signal or event.
    m_field = nullptr;
    field->removeEventFilter(this);
    field->hide();
    field->deleteLater();
    m_editingID.reset();
    m_button->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_button->unsetCursor();
    updateGeometry();
    update();
}

void CrumbTitle::commit()
{
    // Return and a queued focus-out can both ask for a commit; the second finds no field and does
    // nothing.
    if (!m_field) return;
    const QString t = m_field->text().trimmed();
    // Read before closeField(), which resets the id.
    const QString target = m_editingID.value_or(m_node.id);
    closeField();
    // A blank name counts as giving up, and the old title stays.
    if (t.isEmpty()) return;
    const Node* n = m_model.library().nodePtr(target);
    if (n && n->title == t) return;
    m_model.library().rename(target, t);
}

void CrumbTitle::cancel()
{
    closeField();
}

bool CrumbTitle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // A popup such as the field's context menu, or a switch to another window, leaves the
            // edit open. Other focus losses commit once this event has been delivered.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                QTimer::singleShot(0, this, [this] { commit(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corbelia
