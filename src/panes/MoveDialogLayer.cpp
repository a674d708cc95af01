#include "panes/MoveDialogLayer.h"

#include "media/CardEnv.h"
#include "canvas/cards/FolderCardView.h"
#include "interface/Accessibility.h"
#include "interface/DialogCard.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "interface/WindowServices.h"
#include "panes/MoveDialog.h"
#include "panes/PaneRow.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace corbelia {

namespace {

QColor ink() { return colorFromHex(0x1C1C1E); }
QColor ink2() { return colorFromHex(0x48484A); }
QColor ink3() { return colorFromHex(0x6E6E73); }

// A symbol drawn in a box, taking no clicks.
class SymbolMark : public QWidget {
public:
    SymbolMark(QString symbol, QColor color, double size, QWidget* parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
        , m_color(std::move(color))
        , m_size(size)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Symbols::draw(p, QRectF(rect()), m_symbol, m_color, m_size);
    }

private:
    QString m_symbol;
    QColor m_color;
    double m_size;
};

} // namespace

// One destination row: icon, label, the path while searching.
class MoveDialogLayer::Row : public QWidget {
public:
    Row(int number, QString label, std::optional<QString> detail, QString symbol, std::optional<NodeColor> folder,
        MoveDialogLayer* layer, QWidget* parent)
        : QWidget(parent)
        , m_number(number)
        , m_label(std::move(label))
        , m_detail(std::move(detail))
        , m_symbol(std::move(symbol))
        , m_folder(folder)
        , m_layer(layer)
    {
        setObjectName(QStringLiteral("MoveRow"));
        setAccessibleName(m_label);
        if (m_detail) setAccessibleDescription(*m_detail);
        // The lit row is the selected one; the keyboard comes onto it with
        // the arrows, and a reader hears it then, as the one focused thing.
        const auto lit = [layer, number] { return layer->highlighted() == number; };
        Accessibility::makePressable(this, QAccessible::ListItem,
                                     [layer, number] {
                                         QTimer::singleShot(0, layer, [layer, number] { layer->activate(number); });
                                         return true;
                                     },
                                     {lit});
        setFixedHeight(44);
        setCursor(Qt::PointingHandCursor);
        setMouseTracking(true);
    }
    int number() const { return m_number; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_layer->highlighted() == m_number) {
            p.setPen(Qt::NoPen);
            p.setBrush(colorFromHex(0xF2F2F7));
            p.drawRoundedRect(QRectF(rect()), 11, 11);
        }
        const QRectF icon(8.8, 11, 22, 22);
        if (m_folder) {
            // The cards' own folder, closed and empty, at 11/60 of its size.
            p.save();
            p.translate(icon.left(), (height() - 17.6) / 2);
            p.scale(11.0 / 60, 11.0 / 60);
            static const QList<FolderPeek> none;
            m_folderIcon.paint(p, QRectF(0, 0, 120, 96), *m_folder, &none, 0, 11.0 / 30, 0, CardEnv{});
            p.restore();
        } else {
            Symbols::draw(p, icon, m_symbol, ink2(), 14.3);
        }
        double x = icon.right() + 11;
        const double room = width() - x - 8.8;
        const QFont font = interFont(15.4, 400);
        const QFontMetricsF metrics(font);
        const QString label = metrics.elidedText(m_label, Qt::ElideRight, room);
        p.setFont(font);
        p.setPen(ink());
        p.drawText(QRectF(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
        x += metrics.horizontalAdvance(label) + 11;
        if (m_detail && x < width() - 8.8) {
            const QFont small = interFont(14.3, 400);
            p.setFont(small);
            p.setPen(ink3());
            const double left = width() - 8.8 - x;
            p.drawText(QRectF(x, 0, left, height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(small).elidedText(*m_detail, Qt::ElideLeft, left));
        }
    }
    void enterEvent(QEnterEvent*) override { m_layer->hover(m_number); }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!m_layer->rowKey(event)) QWidget::keyPressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            const int number = m_number;
            MoveDialogLayer* layer = m_layer;
            QTimer::singleShot(0, layer, [layer, number] { layer->activate(number); });
        }
    }

private:
    int m_number;
    QString m_label;
    std::optional<QString> m_detail;
    QString m_symbol;
    std::optional<NodeColor> m_folder;
    FolderIconView m_folderIcon;
    MoveDialogLayer* m_layer;
};

MoveDialogLayer::MoveDialogLayer(QWidget* parent)
    : DialogScrimLayer(QStringLiteral("MoveDialogCard"), parent, true)
    , m_dialog(MoveDialog::shared())
{
    setObjectName(QStringLiteral("MoveDialogLayer"));
    connect(&m_dialog, &MoveDialog::isOpenChanged, this, &MoveDialogLayer::openChanged);
    // Closed, the dialog is nothing a reader can reach, as it fades and after.
    Accessibility::leaveTreeWhileHidden(this);
    setVisible(false);
}

void MoveDialogLayer::buildCard()
{
    if (m_search) return;
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(26, 13, 13, 0);
    titleRow->setSpacing(13);
    m_title = paneText(QString(), 18.7, 600, ink(), m_card);
    m_title->setObjectName(QStringLiteral("MoveDialogTitle"));
    QFont titleFont = m_title->font();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.187);
    m_title->setFont(titleFont);
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(new GlassCircle(QStringLiteral("xmark"), QStringLiteral("Close move dialog"), 13, false,
                                        QStringLiteral("esc"), [this] { m_dialog.close(); }, m_card));
    column->addLayout(titleRow);

    // The list reaches 8.8 past the column on both sides; the field and the
    // message keep to the column.
    auto* body = new QVBoxLayout;
    body->setContentsMargins(17, 13, 17, 26);
    body->setSpacing(0);
    m_search = new QLineEdit(m_card);
    m_search->setObjectName(QStringLiteral("MoveDialogSearch"));
    m_search->setAccessibleName(QStringLiteral("Search folders"));
    m_search->setPlaceholderText(QStringLiteral("Search folders"));
    m_search->setFont(interFont(14.3, 400));
    m_search->setFixedHeight(44);
    m_search->setTextMargins(34, 0, 34, 0);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: #2C2C2E; border: none; border-radius: 15px; "
                                           "color: rgba(255,255,255,0.96); }"));
    QPalette palette = m_search->palette();
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgbF(1, 1, 1, 0.62f));
    m_search->setPalette(palette);
    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_dialog.setQuery(text); });
    auto* glass = new SymbolMark(QStringLiteral("magnifyingglass"), QColor::fromRgbF(1, 1, 1, 0.62f), 13.75, m_search);
    glass->setGeometry(0, 0, 40, 44);
    auto* field = new QHBoxLayout;
    field->setContentsMargins(9, 0, 9, 0);
    field->addWidget(m_search);
    body->addLayout(field);
    m_list = new QScrollArea(m_card);
    m_list->setObjectName(QStringLiteral("MoveDialogList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#MoveRows "
                                         "{ background: transparent; }"));
    m_list->viewport()->setAutoFillBackground(false);
    // The arrows in the field walk the list: it is no Tab stop of its own.
    m_list->setFocusPolicy(Qt::NoFocus);
    body->addSpacing(13);
    body->addWidget(m_list);
    m_message = paneText(QString(), 15.4, 400, ink3(), m_card);
    m_message->setObjectName(QStringLiteral("MoveDialogMessage"));
    m_message->setWordWrap(true);
    auto* note = new QHBoxLayout;
    note->setContentsMargins(9, 0, 9, 0);
    note->addWidget(m_message);
    body->addLayout(note);
    column->addLayout(body);

    // The card is a dialog named by its title.
    Accessibility::setTraits(m_card, {QAccessible::Dialog, true});
    connect(&m_dialog, &MoveDialog::queryChanged, this, [this] {
        if (m_search->text() != m_dialog.query()) m_search->setText(m_dialog.query());
        // Typing on a row took the keyboard back to the field already.
        m_highlighted.reset();
        rebuildRows();
    });
    connect(&m_dialog, &MoveDialog::idsChanged, this, &MoveDialogLayer::rebuildRows);
}

bool MoveDialogLayer::dialogOpen() const
{
    return m_dialog.isOpen();
}

double MoveDialogLayer::offset(std::optional<double> openHeight, double height, double room)
{
    if (!openHeight) return 0;
    return std::min((height - *openHeight) / 2, std::max(0.0, (room - height) / 2 - 17.6));
}

void MoveDialogLayer::openChanged()
{
    const bool open = m_dialog.isOpen();
    if (open) {
        buildCard();
        m_openHeight.reset();
        m_highlighted.reset();
        m_search->setText(m_dialog.query());
        rebuildRows();
        show();
        WindowServices::raiseLayer(this);
        popIn();
        m_cameFrom = QApplication::focusWidget();
        QTimer::singleShot(0, this, [this] {
            if (m_dialog.isOpen()) m_search->setFocus(Qt::OtherFocusReason);
        });
    } else {
        m_openHeight.reset();
        // Hiding a control that has the focus (the field, a row, the close
        // button) would hand it to the next one of the window, and clearing
        // it is heard as that control once more: the keyboard goes straight
        // back, by the window where it can (which first takes the dialog off
        // what it covers, so the reader hears where it lands), else to where
        // it was, or, with that gone, is let go.
        if (QWidget* focus = QApplication::focusWidget();
            focus && m_card->isAncestorOf(focus) && !WindowServices::letGo(this)) {
            QWidget* back = m_cameFrom;
            if (back && !isAncestorOf(back) && back->isVisible() && back->isEnabled())
                back->setFocus(Qt::OtherFocusReason);
            else
                focus->clearFocus();
        }
        m_cameFrom = nullptr;
        popOut();
    }
    fadeTo(open);
}

QString MoveDialogLayer::title() const
{
    return m_title ? m_title->text() : QString();
}

QString MoveDialogLayer::message() const
{
    return !m_message || m_message->isHidden() ? QString() : m_message->text();
}

void MoveDialogLayer::rebuildRows()
{
    m_title->setText(QStringLiteral("Move ") + m_dialog.subject());
    // Renamed only when the title changes: a reader hears every rename.
    if (m_card->accessibleName() != m_title->text()) m_card->setAccessibleName(m_title->text());
    const MoveDialog::Offer offer = m_dialog.offered();
    // A row that goes with the keyboard would let Qt pass it on down the
    // window: it goes back to the field first.
    if (keysInList()) m_search->setFocus(Qt::OtherFocusReason);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("MoveRows"));
    Accessibility::setTraits(content, {QAccessible::List});
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    int number = 0;
    if (offer.up)
        column->addWidget(new Row(number++, QStringLiteral("Move to ") + offer.upName, std::nullopt,
                                  QStringLiteral("arrow.up"), std::nullopt, this, content));
    if (offer.top)
        column->addWidget(new Row(number++, QStringLiteral("Move to ") + offer.spaceName, std::nullopt,
                                  QStringLiteral("arrow.up.to.line"), std::nullopt, this, content));
    const bool searching = !m_dialog.query().isEmpty();
    for (const Node& folder : offer.folders)
        column->addWidget(new Row(number++, PaneRow::shownTitle(folder),
                                  searching ? m_dialog.path(folder) : std::nullopt, QStringLiteral("folder"),
                                  folder.color, this, content));
    column->addStretch();
    if (QWidget* old = m_list->takeWidget()) old->deleteLater();
    m_list->setWidget(content);
    const int rowsHeight = 44 * number;
    m_list->setFixedHeight(std::min(rowsHeight, static_cast<int>(listMaxHeight)));
    m_list->setVisible(number > 0);
    QString note;
    if (offer.folderCount > MoveDialog::shownFolders)
        note = QStringLiteral("Showing 50 folders. Search to narrow the list.");
    else if (offer.folders.empty())
        note = searching ? QStringLiteral("No folders match “") + m_dialog.query() + QStringLiteral("”.")
                         : QStringLiteral("No other folders here.");
    m_message->setText(note);
    m_message->setFont(interFont(offer.folderCount > MoveDialog::shownFolders ? 13.2 : 15.4, 400));
    m_message->setContentsMargins(9, offer.folders.empty() ? 13 : 9, 9, offer.folders.empty() ? 13 : 9);
    m_message->setVisible(!note.isEmpty());
    place();
}

void MoveDialogLayer::place()
{
    if (!m_search) return;
    m_card->setFixedWidth(static_cast<int>(cardWidth));
    m_card->adjustSize();
    const double height = m_card->sizeHint().height();
    if (!m_openHeight && m_dialog.isOpen()) m_openHeight = height;
    const double dy = offset(m_openHeight, height, this->height());
    m_card->setGeometry(static_cast<int>((width() - cardWidth) / 2), static_cast<int>((this->height() - height) / 2 + dy),
                        static_cast<int>(cardWidth), static_cast<int>(height));
}

void MoveDialogLayer::setHighlighted(std::optional<int> row, bool byKeys)
{
    if (m_highlighted == row) return;
    m_highlighted = row;
    if (m_list && m_list->widget()) {
        for (Row* each : m_list->widget()->findChildren<Row*>()) {
            each->update();
            if (byKeys && row && each->number() == *row) m_list->ensureWidgetVisible(each, 0, 0);
        }
    }
    // While the keys are in the list the keyboard follows the highlight,
    // by keys or pointer, and a reader hears each row it comes to once.
    if (keysInList()) focusLitRow();
}

bool MoveDialogLayer::keysInList() const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && m_list && m_list->widget() && m_list->widget()->isAncestorOf(focus);
}

void MoveDialogLayer::focusLitRow()
{
    if (!m_highlighted || !m_list || !m_list->widget()) return;
    for (Row* each : m_list->widget()->findChildren<Row*>())
        if (each->number() == *m_highlighted && each->isVisible() && !each->hasFocus())
            each->setFocus(Qt::OtherFocusReason);
}

bool MoveDialogLayer::rowKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Down: arrow(true); return true;
    case Qt::Key_Up: arrow(false); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: submit(); return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End: break;
    default:
        if (event->text().isEmpty() || !event->text().at(0).isPrint() ||
            (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
            return false;
    }
    // Typing on a row goes on in the field, which takes the keyboard back.
    m_search->setFocus(Qt::OtherFocusReason);
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                   event->nativeVirtualKey(), event->nativeModifiers(), event->text(), event->isAutoRepeat(),
                   event->count());
    QCoreApplication::sendEvent(m_search, &copy);
    return true;
}

void MoveDialogLayer::hover(int row)
{
    // While the keyboard is in the field the pointer only lights the row: a
    // reader stays on what is being typed.
    setHighlighted(row, false);
}

void MoveDialogLayer::arrow(bool down)
{
    const MoveDialog::Offer offer = m_dialog.offered();
    const int rows = static_cast<int>(offer.rowCount());
    if (rows == 0) return;
    // The keys come into the list on the row drawn lit, where the pointer
    // left it: it is the one Return would choose, and a reader now hears it.
    if (!keysInList() && m_highlighted && *m_highlighted < rows) {
        focusLitRow();
        return;
    }
    if (down)
        setHighlighted(m_highlighted ? std::min(*m_highlighted + 1, rows - 1) : 0, true);
    else
        setHighlighted(m_highlighted ? std::max(*m_highlighted - 1, 0) : 0, true);
    focusLitRow();
}

void MoveDialogLayer::submit()
{
    std::optional<int> row = m_highlighted;
    if (!row) {
        const MoveDialog::Offer offer = m_dialog.offered();
        if (m_dialog.query().toLower().isEmpty() || offer.folders.empty()) return;
        row = 0;
    }
    activate(*row);
}

void MoveDialogLayer::activate(int row)
{
    const MoveDialog::Offer offer = m_dialog.offered();
    if (offer.up && row == 0) {
        m_dialog.choose(*offer.up);
        return;
    }
    if (offer.top && row == 1) {
        m_dialog.choose(std::nullopt);
        return;
    }
    const int index = row - (offer.up ? 1 : 0) - (offer.top ? 1 : 0);
    if (index < 0 || index >= static_cast<int>(offer.folders.size())) return;
    m_dialog.choose(offer.folders[static_cast<size_t>(index)].id);
}

bool MoveDialogLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: submit(); return true;
        case Qt::Key_Down: arrow(true); return true;
        case Qt::Key_Up: arrow(false); return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MoveDialogLayer::backdropClicked()
{
    // A click on the backdrop closes the dialog and moves nothing.
    m_dialog.close();
}

} // namespace corbelia
