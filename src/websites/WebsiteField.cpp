/*
 * Takes a typed web address, checks it and puts it on the canvas as a link item, through a
 * one-line field shown as an entry of the "website" menu. Return leads to submit, which has webURL
 * judge the text: an accepted address closes the menu and goes to save, a refused one sets
 * m_invalid, which adds a painted hint below the field and has the menu lay itself out again. Save
 * then selects and reveals the new card or, when something covers the canvas, shows a toast that
 * leads to it. Callbacks that run later hold their target through a QPointer, as it may be gone by
 * then.
 */
#include "websites/WebsiteField.h"

#include "canvas/model/CanvasModel.h"
#include "canvas/model/LinkItems.h"
#include "interface/Announcer.h"
#include "interface/Fonts.h"
#include "interface/MenuCenter.h"
#include "interface/Symbols.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "viewers/Viewer.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>

namespace corbelia {

namespace {

constexpr double rowHeight = 35.2;
// Left margin, globe and gap come to 41.8. The layout, hintHeight and paintEvent share this value,
// so the hint wraps and starts under the typed text.
constexpr double textInset = 8.8 + 22 + 11; // the field's text starts here

QColor white(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

bool allDigits(const QString& label)
{
    if (label.isEmpty()) return false;
    for (const QChar c : label)
        if (!c.isDigit()) return false;
    return true;
}

// An empty label would pass; webURL asks only after it has ruled out labels shorter than two
// characters.
bool allLetters(const QString& label)
{
    for (const QChar c : label)
        if (!c.isLetter()) return false;
    return true;
}

// When this is false, selecting a card would show the person nothing, so save offers a toast
// instead.
bool canvasInFront(const CanvasModel& model)
{
    return !model.openPage() && !model.openLink() && !model.showTrash() && !Viewer::shared().node();
}

// The zero timer fires once control is back in the event loop, after the caller has finished
// selecting and moving the focus.
void revealNextTurn(CanvasModel& model, const QString& id)
{
    QPointer<CanvasModel> alive(&model);
    QTimer::singleShot(0, &model, [alive, id] {
        if (alive) alive->reveal(id);
    });
}

QString placeName(CanvasModel& model)
{
    const Library& library = model.library();
    if (const std::optional<QString>& folder = model.folderID())
        if (const std::optional<Node> node = library.node(*folder)) return node->title;
    const std::optional<Space> space = library.space();
    return space ? space->name : QStringLiteral("My Space");
}

} // namespace

WebsiteField::WebsiteField(CanvasModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_field(new QLineEdit(this))
{
    setObjectName(QStringLiteral("WebsiteField"));
    setCursor(Qt::IBeamCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(textInset), 0, int(8.8 + 19.8 + 11), 0);
    row->setSpacing(0);
    // Keeps the line at the top when the hint makes the widget taller.
    row->setAlignment(Qt::AlignTop);
    m_field->setObjectName(QStringLiteral("WebsiteAddress"));
    m_field->setFrame(false);
    m_field->setFixedHeight(int(rowHeight));
    m_field->setAccessibleName(QStringLiteral("Website address"));
    m_field->setPlaceholderText(QStringLiteral("Paste or type a website address"));
    m_field->setFont(interFont(15.4, 400));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: rgba(255,255,255,0.95); }"));
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::PlaceholderText, white(0.72));
    m_field->setPalette(palette);
    row->addWidget(m_field, 1);
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        setInvalid(false);
        update(); // the return badge follows the text
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
    QPointer<QLineEdit> field(m_field);
    // The menu receives this widget only after the constructor returns, so taking the focus waits
    // for the next turn.
    QTimer::singleShot(0, m_field, [field] {
        if (field) field->setFocus(Qt::OtherFocusReason);
    });
}

void WebsiteField::present(CanvasModel& model, const QRectF& anchor)
{
    QPointer<CanvasModel> alive(&model);
    MenuEntry field = MenuEntry::custom(QStringLiteral("website"), [alive]() -> QWidget* {
        return alive ? new WebsiteField(*alive) : nullptr;
    });
    // The typed text and the hint live in the field: a redraw of the menu keeps it.
    field.keepsView = true;
    std::vector<MenuEntry> entries{std::move(field)};
    MenuCenter::shared().open(QStringLiteral("website"), anchor, MenuPlacement::topStart, 320, std::move(entries));
}

const QSet<QString>& WebsiteField::knownTopLevelDomains()
{
    static const QSet<QString> domains = {
        "com", "org", "net", "io",   "co",   "ai",   "app",    "dev",  "edu",    "gov", "uk", "us", "de",
        "fr",  "es",  "it",  "nl",   "eu",   "ca",   "au",     "ch",   "se",     "no",  "dk", "fi", "jp",
        "kr",  "cn",  "in",  "br",   "me",   "tv",   "fm",     "info", "biz",    "xyz", "news", "blog",
        "site", "online", "tech", "design", "page", "gr", "ie", "nz", "be", "at", "pl", "pt"};
    return domains;
}

std::optional<WebAddress> WebsiteField::webURL(const QString& text, bool strict)
{
    const QString trimmed = text.trimmed();
    // The length is counted before a scheme is added, so the candidate can reach 2055 characters.
    if (trimmed.isEmpty() || trimmed.size() > 2047) return std::nullopt;
    for (const QChar c : trimmed)
        if (c.isSpace()) return std::nullopt;
    const QString lower = trimmed.toLower();
    const bool given = lower.startsWith(u"http://") || lower.startsWith(u"https://");
    if (!given && (lower.contains(u"://") || lower.startsWith(u"mailto:") || lower.contains(u'@'))) return std::nullopt;
    // The address keeps the text as typed; the checks read its parse, which
    // holds the scheme and host in lower case.
    const QString candidate = given ? trimmed : QStringLiteral("https://") + trimmed;
    const QUrl url(candidate, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty()) return std::nullopt;
    if (host == u"localhost") return given ? std::optional<WebAddress>({candidate, url}) : std::nullopt;
    const QStringList labels = host.split(u'.');
    if (labels.size() < 2) return std::nullopt;
    for (const QString& label : labels)
        if (label.isEmpty()) return std::nullopt;
    // Four groups of digits are an address of their own: their last group
    // may be one digit long.
    const bool numeric = std::all_of(labels.cbegin(), labels.cend(), allDigits);
    const QString& top = labels.last();
    if (!numeric && (top.size() < 2 || !allLetters(top))) return std::nullopt;
    if (strict && !given && !lower.startsWith(u"www.") && !knownTopLevelDomains().contains(top)) return std::nullopt;
    return WebAddress{candidate, url};
}

QString WebsiteField::hintSentence()
{
    return QStringLiteral("Enter a web address, such as example.com.");
}

std::optional<Node> WebsiteField::save(const WebAddress& address, CanvasModel& model)
{
    const QPointF at = model.freeSpot(QPointF(model.camera().x, model.camera().y), QSizeF(256, 160));
    const QList<Node> made = makeLinkItems(model.library(), {address}, model.folderID(), at);
    if (made.isEmpty()) {
        Toasts::shared().show(QStringLiteral("Couldn’t save the website"), QStringLiteral("Try adding it again."),
                              QStringLiteral("exclamationmark.circle"));
        return std::nullopt;
    }
    const Node item = made.front();
    model.refreshCards();
    if (canvasInFront(model)) {
        model.select({item.id}, false);
        // The keyboard goes with the new card, as with a new page or
        // folder: the field it was typed in leaves with the menu.
        model.takeKeyFocus();
        revealNextTurn(model, item.id);
        return item;
    }
    // The button may be pressed much later, so the closure keeps only the id and a guarded
    // pointer, and looks the item up afresh.
    QPointer<CanvasModel> alive(&model);
    const QString id = item.id;
    Toasts::shared().show(QStringLiteral("Website saved to ") + placeName(model), std::nullopt, QStringLiteral("globe"),
                          Toasts::Action{QStringLiteral("Show"), [alive, id] {
                                             if (!alive) return;
                                             const std::optional<Node> node = alive->library().node(id);
                                             if (!node) return;
                                             Viewer::shared().close();
                                             // Uses the parent the item has now, which may differ
                                             // from the folder it was saved in. The folder is
                                             // shown before the card in it is selected.
                                             alive->show(node->parentID);
                                             alive->select({id}, false);
                                             revealNextTurn(*alive, id);
                                         }});
    return item;
}

void WebsiteField::submit()
{
    if (const std::optional<WebAddress> address = webURL(m_field->text(), false)) {
        // Copied to a local because m_model can't be read once this field is gone; `address` is a
        // local as well.
        QPointer<CanvasModel> model = m_model;
        // Closing the menu takes this field with it.
        MenuCenter::shared().close();
        if (model) save(*address, *model);
        return;
    }
    if (m_field->text().trimmed().isEmpty()) return;
    setInvalid(true);
    // Spoken at each refused Return, even when the hint already shows and setInvalid changes
    // nothing.
    Announcer::announce(hintSentence());
}

QString WebsiteField::text() const
{
    return m_field->text();
}

void WebsiteField::setInvalid(bool on)
{
    // Every edit calls this with false; without the early return each keystroke would refresh the
    // menu.
    if (on == m_invalid) return;
    m_invalid = on;
    m_field->setAccessibleDescription(on ? hintSentence() : QString());
    updateGeometry();
    update();
    // The menu lays its rows out and places itself again for the new height.
    MenuCenter& menus = MenuCenter::shared();
    // Passes the menu its own entries back; keepsView on the entry lets this field and its text
    // survive the refresh.
    if (menus.isOpen(QStringLiteral("website"))) menus.refresh(QStringLiteral("website"), menus.current()->entries);
}

// At a width of 352 the hint wraps within 352 − 83.6 = 268.4. The floor of 1 keeps the room from
// turning negative in a narrow widget.
double WebsiteField::hintHeight(double width)
{
    const QRectF room(0, 0, std::max(1.0, width - 2 * textInset), 1000);
    return QFontMetricsF(interFont(13.2, 400)).boundingRect(room, Qt::TextWordWrap, hintSentence()).height();
}

QSize WebsiteField::sizeHint() const
{
    const double width = this->width() > 0 ? this->width() : 320 * 1.1;
    // The 6.6 is the space below the hint, which paintEvent takes off again. Without the hint,
    // 35.2 rounds up to 36.
    const double height = rowHeight + (m_invalid ? hintHeight(width) + 6.6 : 0);
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void WebsiteField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Measured from the first row, not the widget's height, so the icons stay put when the hint
    // appears.
    const double mid = rowHeight / 2;
    Symbols::draw(p, QRectF(8.8, mid - 11, 22, 22), QStringLiteral("globe"), white(0.8), 14.85);
    // The badge shows under the same condition in which submit acts on Return.
    if (!m_field->text().trimmed().isEmpty()) {
        const QRectF badge(width() - 8.8 - 19.8, mid - 9.9, 19.8, 19.8);
        p.setPen(QPen(white(0.1), 1));
        // Half a unit of inset keeps the one-wide outline inside the badge.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
        Symbols::draw(p, badge, QStringLiteral("return"), white(0.8), 11);
    }
    if (m_invalid) {
        p.setFont(interFont(13.2, 400));
        p.setPen(white(0.72));
        p.drawText(QRectF(textInset, rowHeight, width() - 2 * textInset, height() - rowHeight - 6.6),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, hintSentence());
    }
}

// A click on the globe, badge or hint also puts the cursor in the field; accepting it keeps the
// event from going on to the parent.
void WebsiteField::mousePressEvent(QMouseEvent* event)
{
    m_field->setFocus(Qt::MouseFocusReason);
    event->accept();
}

} // namespace corbelia
