/*
 * Two in-place title editors: a field for renaming a canvas item or fan, and a breadcrumb button
 * that turns into a field for renaming a folder. The first ends once, by saving or cancelling, and
 * a flag keeps later focus loss or destruction from saving again. The second creates its field
 * when clicked and drops it on commit or cancel, so the field's presence marks an edit in
 * progress. Both save on Return and on focus loss, and give up on Escape.
 */
#include "canvas/RenameField.h"

#include "canvas/CanvasModel.h"
#include "canvas/Fans.h"
#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/Theme.h"
#include "interface/TooltipCenter.h"
#include "library/Library.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

namespace corbelia {

// ---- RenameField ----

RenameField::RenameField(CanvasModel& model, const QString& key, const QString& initial, QWidget* parent)
    : QLineEdit(parent)
    , m_model(model)
    , m_alive(&model)
    , m_key(key)
{
    setObjectName(QStringLiteral("RenameField"));
    setAccessibleName(QStringLiteral("Name"));
    setFrame(false);
    setText(initial);
    // The name an untitled card shows: a fan's is "Fan".
    setPlaceholderText(CanvasModel::fanID(key) ? QStringLiteral("Fan") : QStringLiteral("Corbelia"));
    setStyleSheet(QStringLiteral("QLineEdit { background: #EEF5FD; border-radius: 4px; color: #1C1C1E; "
                                 "selection-background-color: #B3D7FF; selection-color: #1C1C1E; }"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::PlaceholderText, QColor(0x6E, 0x6E, 0x73, 150));
    setPalette(palette);
    // Pasted text with line breaks is one title: the breaks become spaces and
    // the title is saved at once.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.contains(QLatin1Char('\n'))) return;
        QString flat = text;
        flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Setting the text emits this signal again, but the flattened text has no break left, so
        // the nested call returns at once.
        setText(flat);
        finish();
    });
    connect(this, &QLineEdit::returnPressed, this, [this] { finish(); });
}

RenameField::~RenameField()
{
    if (m_finished || !m_alive) return;
    // Going away unsaved: save on the next turn, unless the item went to
    // the Trash meanwhile.
    m_finished = true;
    // The key and text are copied because this field no longer exists when the timer fires. The
    // model is the timer's context, so nothing is saved if the model goes first.
    const QString key = m_key;
    const QString text = this->text();
    QPointer<CanvasModel> model = m_alive;
    QTimer::singleShot(0, model, [model, key, text] {
        if (!model) return;
        Library& library = model->library();
        if (const std::optional<QString> fan = CanvasModel::fanID(key)) {
            if (Fans::shared().fan(*fan)) Fans::shared().rename(*fan, text);
        } else {
            if (Library::isTrashed(key, library.nodes())) return;
            library.rename(key, text);
        }
        model->refreshCards();
    });
}

void RenameField::finish()
{
    if (m_finished) return;
    // Set before saving, since ending the rename can take the focus away or remove the field, and
    // either would lead back here.
    m_finished = true;
    save(text());
}

void RenameField::cancel()
{
    if (m_finished) return;
    // Marks the field as done without saving, which also stops the destructor from saving the
    // abandoned text.
    m_finished = true;
    m_model.setRenaming(std::nullopt);
}

void RenameField::save(const QString& text)
{
    // A fan's title is the fans store's.
    if (const std::optional<QString> fan = CanvasModel::fanID(m_key))
        Fans::shared().rename(*fan, text);
    else
        m_model.library().rename(m_key, text);
    m_model.refreshCards();
    // Another item may have become the one being renamed by now; its rename must not be ended
    // here.
    if (m_model.renaming() == m_key) m_model.setRenaming(std::nullopt);
}

void RenameField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void RenameField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // The first time the field takes the keyboard its whole title is
    // selected, so typing replaces it; a file's extension is then kept out.
    if (!m_selectedOnce) {
        m_selectedOnce = true;
        selectAll();
    }
    selectBaseName();
}

void RenameField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A menu or window taking the keyboard for a moment is not a click elsewhere.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    finish();
}

void RenameField::selectBaseName()
{
    const Node* node = m_model.library().nodePtr(m_key);
    if (!node || node->kind != NodeKind::file) return;
    // The extension comes from the stored path where there is one, so it is the file's real one
    // and not whatever follows a dot in the title.
    const QString name = node->path.value_or(node->title);
    const QString extension = QFileInfo(name).suffix().toLower();
    if (extension.isEmpty()) return;
    const QString now = text();
    // A title without that extension, or made of nothing else, such as ".pdf", keeps its selection
    // as it is.
    if (!now.toLower().endsWith(QLatin1Char('.') + extension) || now.size() <= extension.size() + 1) return;
    QPointer<RenameField> self(this);
    // For "report.pdf" this is 10 - 3 - 1 = 6, which selects "report".
    const qsizetype base = now.size() - extension.size() - 1;
    // Waits a turn because the mouse press that gave the focus can still move the cursor. If the
    // text has changed by then, the selection is left alone so typing is not disturbed.
    QTimer::singleShot(0, this, [self, now, base] {
        if (self && self->hasFocus() && self->text() == now) self->setSelection(0, int(base));
    });
}

// ---- CrumbTitle ----

namespace {

QFont crumbFont()
{
    return interFont(14.3, 500);
}

} // namespace

CrumbTitle::CrumbTitle(CanvasModel& model, const Node& node, double inset, double height, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_node(node)
    , m_inset(inset)
    , m_height(height)
{
    setObjectName(QStringLiteral("CrumbTitle"));
    m_button = new GlassButton(false, [](const QRectF& r) { return Effects::capsule(r); }, false, this);
    m_button->setAccessibleDescription(QStringLiteral("Renames the folder"));
    m_button->setLabelPainter([this](QPainter& p, const QRectF& r) {
        // The field draws the text during an edit; painting the label too would show it twice.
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
    // The library's title comes first, so a rename shows without a new node being set; the copy
    // serves when the library no longer has the node.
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
    // Moving to another folder saves the edit under the old one, so this must come before the node
    // is replaced. Setting the same folder again leaves the edit running.
    if (node.id != m_node.id && editing()) commit();
    m_node = node;
    m_button->setAccessibleName(shownTitle());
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
    // The lower bounds come first and the cap last, so the cap wins. With a height of 40, a short
    // title gets at least 40 * 1.1 + 17.6 = 61.6, returned as 62 wide and 44 high.
    w = std::max(w, m_height * 1.1 + 17.6);
    if (editing()) w = std::max(w, std::ceil(metrics.horizontalAdvance(QStringLiteral("000000000000"))));
    w = std::min(w, 352.0);
    return QSize(int(std::ceil(w)), int(std::round(m_height * 1.1)));
}

void CrumbTitle::resizeEvent(QResizeEvent*)
{
    m_button->setDesignSize(QSizeF(size()));
    m_button->setGeometry(rect());
    // The same side inset as the painted label, so the text stays in place when editing starts.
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
    // Remembers which folder the edit belongs to, whatever node is shown when it is committed.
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
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        updateGeometry();
        if (parentWidget()) QTimer::singleShot(0, parentWidget(), [w = QPointer<QWidget>(parentWidget())] {
                if (w) w->updateGeometry();
            });
    });
    // Lets mouse events pass by the button while the field is open.
    m_button->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_button->setCursor(Qt::IBeamCursor);
    // Called directly to place the new field, as no resize is due; the handler does not use its
    // event, so null is fine.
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
    // Cleared, and the filter removed, before hiding: hiding a focused field sends a focus-out
    // event, which would otherwise queue a commit even after a cancel.
    m_field = nullptr;
    field->removeEventFilter(this);
    field->hide();
    // Deleted later because this can run inside the field's own signal or event handling.
    field->deleteLater();
    m_editingID.reset();
    m_button->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_button->unsetCursor();
    updateGeometry();
    update();
}

void CrumbTitle::commit()
{
    if (!m_field) return;
    // Text and target are read before the field closes, since closing clears both.
    const QString t = m_field->text().trimmed();
    const QString target = m_editingID.value_or(m_node.id);
    closeField();
    // An empty or blank title keeps the old name.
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
            // Queued so the focus change finishes first. If Return or Escape has closed the field
            // by then, the commit finds none and does nothing.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                QTimer::singleShot(0, this, [this] { commit(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corbelia
