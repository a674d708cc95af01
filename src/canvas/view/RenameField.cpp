#include "canvas/view/RenameField.h"

#include "canvas/model/CanvasModel.h"
#include "canvas/cards/Fans.h"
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
    m_finished = true;
    save(text());
}

void RenameField::cancel()
{
    if (m_finished) return;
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
    const QString name = node->path.value_or(node->title);
    const QString extension = QFileInfo(name).suffix().toLower();
    if (extension.isEmpty()) return;
    const QString now = text();
    if (!now.toLower().endsWith(QLatin1Char('.') + extension) || now.size() <= extension.size() + 1) return;
    QPointer<RenameField> self(this);
    const qsizetype base = now.size() - extension.size() - 1;
    QTimer::singleShot(0, this, [self, now, base] {
        if (self && self->hasFocus() && self->text() == now) self->setSelection(0, int(base));
    });
}

} // namespace corbelia
