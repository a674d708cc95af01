#include "websites/LinkScreen.h"

#include "canvas/model/CanvasModel.h"
#include "interface/Accessibility.h"
#include "interface/DrawnTabOrder.h"
#include "interface/Fonts.h"
#include "interface/LayerPop.h"
#include "interface/MenuCenter.h"
#include "interface/Symbols.h"
#include "library/Library.h"
#include "panes/ItemDetails.h"
#include "interface/Buttons.h"
#include "library/PictureStore.h"
#include "platform/PlatformWords.h"
#include "media/ImageStore.h"
#include "media/PictureCache.h"
#include "websites/LinkCapture.h"
#include "websites/LinkHeader.h"
#include "websites/ShotTiles.h"
#include "websites/TallImage.h"
#include "websites/WebsiteMenu.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QPointer>
#include <QUrl>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace corbelia {

namespace {

constexpr double radius = 11;
constexpr double headingGap = 6.6; // between the "URL" heading and the address

QScrollArea* plainScroll(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

// The website's address under its heading: underlined, opening the browser.
class AddressButton : public QLabel {
public:
    AddressButton(const QString& address, QWidget* parent)
        : QLabel(parent)
        , m_address(address)
    {
        setObjectName(QStringLiteral("LinkAddress"));
        const QFont font = interFont(14.3, 400);
        setFont(font);
        setWordWrap(true);
        setTextFormat(Qt::RichText);
        // Widgets sit on whole points: the gap under the heading is folded
        // into the label's own top pad and rounded once, so the text starts
        // as near as can be to where the two lengths put it.
        const double leading = std::max(0.0, 22.165 - inkHeight(font));
        setContentsMargins(0, int(std::lround(headingGap + leading / 2)), 0, int(std::lround(leading / 2)));
        setText(QStringLiteral("<span style=\"color:#1C1C1E; text-decoration: underline; "
                               "text-decoration-color:#B0B0B5\">%1</span>")
                    .arg(shownAddress(address).toHtmlEscaped()));
        setToolTip(address);
        setAccessibleName(shownAddress(address));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The gap under the heading is not the button's.
        const QRect label = rect().adjusted(0, int(std::lround(headingGap)), 0, 0);
        if (event->button() == Qt::LeftButton && label.contains(event->position().toPoint())) openInBrowser(m_address);
    }

private:
    QString m_address;
};

} // namespace

// The picture, tiled, or the card saying why there is none, with "Try
// again" unless a picture is being taken.
class LinkScreen::Picture : public QWidget {
public:
    explicit Picture(LinkScreen* screen)
        : QWidget(screen)
        , m_screen(screen)
    {
        setObjectName(QStringLiteral("LinkPicture"));
    }
    double heightFor(double width) const { return m_image ? m_image->heightFor(width) : width * 0.625; }
    TallImage* image() const { return m_image; }
    AccentButton* tryAgain() const { return m_again; }

    // A new picture version, or none, replaces what shows.
    void follow()
    {
        const std::optional<Shot>& shot = m_screen->m_shot;
        const QString version = m_screen->hasPicture() ? shot->url + u'@' + shot->version : QString();
        if (version != m_version || (!m_image && m_screen->hasPicture())) {
            m_version = version;
            delete m_image;
            m_image = nullptr;
            if (m_screen->hasPicture()) {
                m_image = new TallImage(shot->url, *shot->size, m_screen->preview(shot->url),
                                        ShotTiles::shared().cached(shot->url).value_or(QList<QImage>{}), this);
                m_image->setGeometry(rect());
                m_image->show();
            }
        }
        const bool again = !m_image && m_screen->status() != Status::pending &&
                           QUrl(websiteAddress(m_screen->m_library, m_screen->m_node), QUrl::StrictMode).isValid() &&
                           !websiteAddress(m_screen->m_library, m_screen->m_node).isEmpty();
        if (again && !m_again) {
            m_again = new AccentButton(QStringLiteral("Try again"), QColor(0, 113, 227), true, [this] {
                const QUrl url(websiteAddress(m_screen->m_library, m_screen->m_node), QUrl::StrictMode);
                if (url.isValid()) LinkCapture::shared().capture(m_screen->m_node.id, url);
            }, this);
            m_again->setObjectName(QStringLiteral("TryAgain"));
            m_again->setIcon(QStringLiteral("arrow.clockwise"));
        }
        m_showsAgain = again;
        if (m_again) m_again->setVisible(again);
        // The card's painted message is read where it is drawn, and the
        // scroll area the screen opens onto says what it shows.
        if (!m_note) {
            m_note = new QWidget(this);
            m_note->setObjectName(QStringLiteral("LinkMessage"));
            m_note->setAttribute(Qt::WA_TransparentForMouseEvents);
            Accessibility::setTraits(m_note, {QAccessible::StaticText});
        }
        const QString said = message(m_screen->status());
        // Renamed only when the words change: a reader hears every rename.
        const auto name = [](QWidget* widget, const QString& text) {
            if (widget->accessibleName() != text) widget->setAccessibleName(text);
        };
        name(m_note, said);
        m_note->setVisible(!m_image);
        if (QScrollArea* scroll = m_screen->m_scroll) name(scroll, m_image ? m_screen->m_node.title : said);
        place();
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void paintEvent(QPaintEvent*) override
    {
        if (m_image) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        p.fillPath(shape, QColor(242, 242, 247));
        const QColor grey(110, 110, 115);
        const Status status = m_screen->status();
        const Column column = lay();
        Symbols::draw(p, column.icon, symbol(status), grey, iconSize);
        p.setFont(messageFont());
        p.setPen(grey);
        p.drawText(column.message, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, message(status));
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        const QString id = m_screen->menuID();
        const QPointF at = mapTo(window(), event->pos());
        MenuCenter::shared().open(id, QRectF(at, QSizeF(0, 0)), MenuPlacement::at, 236,
                                  websiteMenuEntries(m_screen->m_library, m_screen->m_node, id));
    }

private:
    static constexpr double iconSize = 17.6;
    static constexpr double gap = 8.8;
    static QFont messageFont() { return interFont(14.3, 400); }

    // The card's icon, message and button, stacked as one column in the
    // middle of the card: the column rises as the button joins it.
    struct Column {
        QRectF icon;
        QRectF message;
        QRectF button;
    };
    Column lay() const
    {
        const QRectF box(rect());
        const double iconHeight = iconSize * 1.25;
        const double textWidth = std::max(0.0, box.width() - 2 * 26.4);
        const double textHeight =
            QFontMetricsF(messageFont())
                .boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::AlignHCenter | Qt::TextWordWrap,
                              message(m_screen->status()))
                .height();
        const QSizeF button = m_showsAgain ? QSizeF(m_again->sizeHint()) : QSizeF();
        // The column's spacing, then the button's own pad on top.
        const double buttonPart = m_showsAgain ? gap + gap + button.height() : 0;
        double y = (box.height() - (iconHeight + gap + textHeight + buttonPart)) / 2;
        Column column;
        column.icon = QRectF(box.center().x() - iconHeight / 2, y, iconHeight, iconHeight);
        y += iconHeight + gap;
        column.message = QRectF(26.4, y, textWidth, textHeight);
        y += textHeight + gap + gap;
        column.button = QRectF(QPointF((box.width() - button.width()) / 2, y), button);
        return column;
    }

    void place()
    {
        if (m_image) m_image->setGeometry(rect());
        if (m_again) m_again->setGeometry(lay().button.toRect());
        if (m_note) m_note->setGeometry(lay().message.toRect());
    }

    LinkScreen* m_screen;
    QPointer<TallImage> m_image;
    QPointer<AccentButton> m_again;
    QPointer<QWidget> m_note;
    bool m_showsAgain = false;
    QString m_version;
};

LinkScreen::LinkScreen(Library& library, const Node& node, CanvasModel* model, std::optional<QPointF> origin,
                       bool embedded, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_node(node)
    , m_model(model)
    , m_origin(origin)
    , m_embedded(embedded || !model)
{
    setObjectName(QStringLiteral("LinkScreen"));
    // The white is the body's: around a growing screen the canvas shows.
    m_body = new QWidget(m_embedded ? this : nullptr);
    m_body->setObjectName(QStringLiteral("LinkScreenBody"));
    m_body->setAutoFillBackground(true);
    QPalette palette = m_body->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_body->setPalette(palette);
    m_scroll = plainScroll(m_body);
    m_content = new QWidget;
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false); // the screen's white shows through
    m_pictureView = new Picture(this);
    m_pictureView->setParent(m_content);
    m_detailsScroll = plainScroll(m_body);
    // Tab goes to the details' fields themselves, not to the area they scroll in.
    m_detailsScroll->setFocusPolicy(Qt::NoFocus);
    m_detailsHolder = new QWidget;
    m_detailsScroll->setWidget(m_detailsHolder);
    m_detailsHolder->setAutoFillBackground(false);
    loadShot();
    m_wasPending = LinkCapture::shared().pending().contains(m_node.id);
    m_pictureView->follow();
    connect(&LinkCapture::shared(), &LinkCapture::pendingChanged, this, [this] { captureChanged(); });
    connect(&LinkCapture::shared(), &LinkCapture::offlineChanged, this, [this] { captureChanged(); });
    if (m_embedded) {
        m_grown = true;
    } else {
        m_pop = new LayerPopView(this);
        m_pop->set(LayerPop::screen(false, m_origin, size(), m_body));
        m_header = new LinkHeader(m_library, m_node, *m_model, this);
        connect(m_model, &CanvasModel::screensChanged, this, [this] { followHeader(); });
        followHeader();
    }
    layOut();
}

QPointF LinkScreen::anchor(std::optional<QPointF> origin, QSizeF size)
{
    return LayerPop::screenAnchor(origin, size);
}

void LinkScreen::showEvent(QShowEvent*)
{
    if (!m_grown) grow();
    orderTabs();
    // Opened full-window with no picture, the keyboard starts on what the
    // card says, which names the area it shows in, "Try again" next.
    if (!m_embedded && !m_pictureView->image() && (m_scroll->focusPolicy() & Qt::TabFocus))
        m_scroll->setFocus(Qt::OtherFocusReason);
}

bool LinkScreen::focusNextPrevChild(bool next)
{
    // The header's crumbs are made as it lays them out, after the details.
    orderTabs();
    return QWidget::focusNextPrevChild(next);
}

void LinkScreen::orderTabs()
{
    QList<QWidget*> stops;
    if (m_header && !m_header->isHidden()) stops += DrawnTabOrder::stopsIn(m_header);
    if (m_scroll->focusPolicy() & Qt::TabFocus) stops.append(m_scroll);
    // Narrow, the details are in the column, above the picture; wide, they
    // stand beside it, on its right.
    stops += DrawnTabOrder::stopsIn(m_content);
    if (m_details && m_details->parentWidget() == m_detailsHolder) stops += DrawnTabOrder::stopsIn(m_details);
    DrawnTabOrder::chain(stops);
}

void LinkScreen::grow()
{
    m_grown = true;
    m_pop->set(LayerPop::screen(true, m_origin, size(), m_body));
    // Once grown, the screen it opened over may go.
    const QString id = m_node.id;
    QPointer<CanvasModel> model(m_model);
    QTimer::singleShot(int(LayerPopMotion::screen().growIn.seconds * 1000), this, [model, id] {
        if (model) model->finishLeaving(id);
    });
}

void LinkScreen::setHeaderShown(bool shown)
{
    m_headerShown = shown;
    followHeader();
}

void LinkScreen::followHeader()
{
    if (!m_header) return;
    // Hidden at once while the screen leaves, and under a file opened over it.
    const std::optional<Node>& leaving = m_model->leavingScreen();
    m_header->setVisible(m_headerShown && !(leaving && leaving->id == m_node.id));
}

std::optional<QImage> LinkScreen::preview(const QString& file) const
{
    // The top the website's card shows, at the size the card asked for or
    // one near it, only as the memory cache has it: nothing is loaded.
    ImageStore& store = ImageStore::shared();
    const std::optional<QString> top = store.existingTop(file);
    if (!top) return std::nullopt;
    ImageStore::Request request;
    request.url = *top;
    request.box = QSizeF(240, 150);
    request.anchor = QPointF(0.5, 0);
    request.version = store.versionKey(*top, std::nullopt);
    const double zoom = m_model ? m_model->cardZoom() : 1;
    const int step = int(std::lround(3 * std::log2(ImageStore::sizeBucket(2 * 1.1 * zoom))));
    for (const int k : {step, step + 1, step - 1, step + 2}) {
        request.density = std::pow(2.0, double(k) / 3); // a step of the ladder, as sizeBucket makes them
        if (std::optional<QImage> hit = store.cache().image(store.cacheKey(request))) return hit;
    }
    return std::nullopt;
}

QString LinkScreen::menuID() const
{
    return m_embedded ? QStringLiteral("website-more:") + m_node.id : QStringLiteral("website-more");
}

LinkScreen::Status LinkScreen::status() const
{
    if (LinkCapture::shared().pending().contains(m_node.id)) return Status::pending;
    if (LinkCapture::shared().offline().contains(m_node.id)) return Status::offline;
    return Status::failed;
}

QString LinkScreen::message(Status status)
{
    switch (status) {
    case Status::pending: return QStringLiteral("Taking a picture of this page…");
    case Status::offline:
        return platformWords(QStringLiteral("This Mac was offline. The picture comes once it’s back online."));
    case Status::failed: break;
    }
    return QStringLiteral("This page couldn’t be shown. The link is saved.");
}

QString LinkScreen::symbol(Status status)
{
    switch (status) {
    case Status::pending: return QStringLiteral("hourglass");
    case Status::offline: return QStringLiteral("wifi.slash");
    case Status::failed: break;
    }
    return QStringLiteral("exclamationmark.circle");
}

void LinkScreen::captureChanged()
{
    // A capture that ended brings its picture, or the reason it has none.
    const bool pending = LinkCapture::shared().pending().contains(m_node.id);
    if (m_wasPending && !pending) loadShot();
    m_wasPending = pending;
    m_pictureView->follow();
    layOut();
}

LinkScreen::Columns LinkScreen::columns(double width, double displayScale)
{
    Columns c;
    const double w = width / 1.1;
    const double avail = w - 88 - 272;
    c.narrow = avail < 360;
    double column = std::min(avail, 820.0);
    if (std::isnan(column)) column = 820;
    if (c.narrow) {
        c.column = std::max(w - 48, 0.0);
        c.side = 24;
    } else {
        c.column = column;
        const double rest = w - column;
        c.side = std::max(std::min(rest - 272, rest * 0.5), 88.0);
    }
    // Pads land on device pixels, so the picture's edges are sharp.
    const double s = std::max(displayScale, 1.0);
    const auto pixel = [s](double v) { return std::round(v * s) / s; };
    c.pictureX = pixel(c.side * 1.1);
    c.pictureWidth = c.column * 1.1;
    c.detailsX = c.narrow ? 0 : (c.side + c.column) * 1.1;
    return c;
}

void LinkScreen::loadShot()
{
    // The picture's size and version only: its tiles are cut on their own queue.
    Shot shot;
    shot.url = m_library.shotURL(m_node.id);
    if (PictureStore* pictures = PictureStore::current()) pictures->forget(shot.url);
    shot.size = ImageStore::pixelSize(shot.url);
    shot.version = ImageStore::shared().versionKey(shot.url, std::nullopt);
    m_shot = shot;
}

QWidget* LinkScreen::makeDetails()
{
    auto* facts = new QWidget;
    auto* column = new QVBoxLayout(facts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0); // the address's own top pad holds the gap
    column->addWidget(new DetailHeading(QStringLiteral("URL"), facts));
    column->addWidget(new AddressButton(websiteAddress(m_library, m_node), facts));
    m_details = new ItemDetails(m_library, m_node, ItemNotes::linkCard(m_library, m_node.id), facts);
    connect(m_details, &ItemDetails::fitChanged, this, [this] { layOut(); });
    return m_details;
}

int LinkScreen::detailsHeightFor(int width) const
{
    // As tall as what it holds: its notes field grows with the notes.
    const int fitted = m_details->heightForWidth(width);
    return fitted > 0 ? fitted : m_details->minimumSizeHint().height();
}

void LinkScreen::layOut()
{
    const Columns c = columns(m_body->width(), devicePixelRatioF());
    const double top = m_embedded ? 30.8 : 88;
    if (!m_details) makeDetails();
    const double pictureHeight = m_pictureView->heightFor(c.pictureWidth);
    double y = 0;
    if (c.narrow) {
        m_details->setParent(m_content);
        const int detailsWidth = std::max(0, int(m_body->width() - 2 * 26.4));
        const int detailsHeight = detailsHeightFor(detailsWidth);
        m_details->setGeometry(int(26.4), int(top), detailsWidth, detailsHeight);
        m_details->show();
        y = top + detailsHeight + 26.4;
        m_detailsScroll->hide();
    } else {
        y = top;
        if (m_details->parentWidget() != m_detailsHolder) m_details->setParent(m_detailsHolder);
        const int x = int(std::lround(c.detailsX));
        const int w = std::max(0, m_body->width() - x);
        m_detailsScroll->setGeometry(x, 0, w, m_body->height());
        const int inner = std::max(0, int(w - 2 * 30.8));
        const int h = detailsHeightFor(inner);
        m_details->setGeometry(int(30.8), int(top), inner, h);
        m_details->show();
        m_detailsHolder->resize(w, int(top + h + 26.4));
        m_detailsScroll->show();
        m_detailsScroll->raise();
    }
    m_pictureView->setGeometry(QRectF(c.pictureX, y, c.pictureWidth, pictureHeight).toRect());
    m_pictureView->show();
    m_scroll->setGeometry(m_body->rect());
    m_content->resize(m_body->width(), int(std::ceil(y + pictureHeight + 70.4)));
    if (!c.narrow) {
        // The details' area ends where the column's scroll bar begins.
        const QScrollBar* bar = m_scroll->verticalScrollBar();
        const int room = m_content->height() > m_body->height() ? bar->sizeHint().width() : 0;
        m_detailsScroll->resize(std::max(0, m_detailsScroll->width() - room), m_body->height());
    }
    orderTabs();
}

void LinkScreen::resizeEvent(QResizeEvent*)
{
    if (m_pop) m_pop->setGeometry(rect());
    // The pop places its content; embedded the body is the screen.
    if (m_pop)
        m_body->resize(size());
    else
        m_body->setGeometry(rect());
    layOut();
    if (m_header) {
        m_header->setGeometry(0, 0, width(), int(std::lround(LinkHeader::outer + LinkHeader::rowHeight)));
        m_header->raise();
    }
    orderTabs();
}

} // namespace corbelia
