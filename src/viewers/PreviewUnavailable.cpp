/*
 * Builds the panels that stand where a preview would be: a message with buttons, the progress of
 * an iCloud download, and a delayed loading row. The first two lay their rows out in a child
 * widget and paint the grey card behind it themselves, at that child's geometry. The download view
 * asks for its file when shown and afterwards follows the signals of CloudFiles, deriving what is
 * visible from them in one place. The loading row waits on a timer that showing starts and hiding
 * stops.
 */
#include "viewers/PreviewUnavailable.h"

#include "interface/Buttons.h"
#include "interface/Fonts.h"
#include "interface/Symbols.h"
#include "interface/TooltipCenter.h"
#include "library/CloudFiles.h"
#include "platform/ByteSize.h"
#include "platform/PlatformWords.h"
#include "viewers/OpenWith.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace corbelia {

namespace {

const QColor paperGrey(244, 244, 247);
const QColor accentBlue(0, 113, 227);
// An upper bound: with side margins of 26 the rows get at most 410 of it.
constexpr double panelWidth = 462;
constexpr double panelRadius = 26.4;

const QColor iconGrey(110, 110, 115);

// The rounded grey card both panels stand on, with its faint inner edge.
void paintPanel(QPainter& painter, const QRectF& panel)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(paperGrey);
    painter.drawRoundedRect(panel, panelRadius, panelRadius);
    painter.setPen(QPen(QColor(0, 0, 0, 15), 1));
    painter.setBrush(Qt::NoBrush);
    // The radius shrinks with the inset, 26.4 to 25.9, so the edge line runs parallel to the
    // card's corners.
    painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), panelRadius - 0.5, panelRadius - 0.5);
}

// The panel's card centred in `owner`, with its column of rows to fill.
QWidget* centredPanel(QWidget* owner)
{
    // Becomes the owner's layout, so the owner must not have one yet. The equal stretches above
    // and below the card keep it centred vertically.
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(26, 26, 26, 26);
    outer->addStretch(1);
    auto* panel = new QWidget(owner);
    panel->setMaximumWidth(static_cast<int>(panelWidth));
    // Callers cast the panel's layout back to QVBoxLayout, so its type has to stay the same.
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(26, 35, 26, 35);
    inner->setSpacing(0);
    outer->addWidget(panel, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return panel;
}

// Wraps its text, so the caller has to fix a width and then reserve the height for the lines.
QLabel* messageLabel(const QString& message, QWidget* parent)
{
    auto* text = new QLabel(message, parent);
    text->setFont(interFont(14.3, 400));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: #6E6E73;"));
    return text;
}

// A small ring that turns while nothing says how far a download has come.
class Spinner : public QWidget {
public:
    // One turn takes 900 ms and a loop count of -1 repeats it without end. The ring has no text,
    // so the name is what assistive tools can read out.
    Spinner(QWidget* parent, int side, const QString& name)
        : QWidget(parent)
        , m_turn(new QVariantAnimation(this))
    {
        setFixedSize(side, side);
        setAccessibleName(name);
        m_turn->setStartValue(0.0);
        m_turn->setEndValue(360.0);
        m_turn->setDuration(900);
        m_turn->setLoopCount(-1);
        // The value is not stored here: a change asks for a repaint, and painting reads the
        // current angle.
        connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant&) { update(); });
    }

protected:
    // Runs while visible and stops when hidden, so an unseen ring causes no repaints.
    void showEvent(QShowEvent*) override { m_turn->start(); }
    void hideEvent(QHideEvent*) override { m_turn->stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pen is 2.2 wide and reaches 1.1 beyond the ellipse, which an inset of 2 keeps within
        // the widget.
        const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(QPen(QColor(0, 0, 0, 25), 2.2));
        p.drawEllipse(ring);
        p.setPen(QPen(iconGrey, 2.2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock, so the
        // minus makes the ring turn clockwise. At 225 ms the angle is 90 and start is -1440, six
        // o'clock; the arc spans 100 degrees.
        const int start = static_cast<int>(-m_turn->currentValue().toDouble() * 16);
        p.drawArc(ring, start, 100 * 16);
    }

private:
    QVariantAnimation* m_turn;
};

} // namespace

// Title, locate and url are each optional, and an absent one adds no row. The url is handed on as
// a local file path.
PreviewUnavailable::PreviewUnavailable(const std::optional<QString>& title, const QString& message,
                                       const std::optional<QString>& url, std::function<void()> locate,
                                       QWidget* parent)
    : QWidget(parent)
{
    m_panel = centredPanel(this);
    auto* inner = static_cast<QVBoxLayout*>(m_panel->layout());
    if (title) {
        auto* heading = new QLabel(*title, m_panel);
        heading->setFont(interFont(15.4, 500));
        heading->setAlignment(Qt::AlignCenter);
        heading->setWordWrap(true);
        heading->setStyleSheet(QStringLiteral("color: #1C1C1E;"));
        inner->addWidget(heading, 0, Qt::AlignHCenter);
        inner->addSpacing(4);
    }
    inner->addWidget(messageLabel(message, m_panel), 0, Qt::AlignHCenter);
    // Wrapped labels ask for the height of their lines at the message's width.
    for (QLabel* label : m_panel->findChildren<QLabel*>()) {
        // The width comes first because the height is computed from it. The search covers the
        // whole panel, so it runs before the buttons are added and reaches just the heading and
        // the message.
        label->setFixedWidth(static_cast<int>(maximumWidth));
        label->setMinimumHeight(label->heightForWidth(label->width()) + 4);
    }
    // Captures by reference, which holds because it is called within this constructor alone. The
    // gap goes above the button, so two buttons are spaced like one.
    const auto addButton = [&](const QString& label, const QString& symbol, std::function<void()> action) {
        auto* button = new AccentButton(label, accentBlue, true, std::move(action), m_panel);
        button->setIcon(symbol);
        button->setAccessibleName(label);
        inner->addSpacing(17);
        inner->addWidget(button, 0, Qt::AlignHCenter);
    };
    // Both can show: the locate button first.
    if (locate) addButton(QStringLiteral("Locate…"), QStringLiteral("magnifyingglass"), std::move(locate));
    if (url) {
        // Looked up once and kept in the action, so the button opens the application its label
        // names. Without one the label is general and the desktop picks the program.
        const std::optional<OpenWith::App> app = OpenWith::defaultApp(*url);
        // A copy for the action, as the url parameter may not outlive the constructor.
        const QString path = *url;
        addButton(OpenWith::label(app), QStringLiteral("arrow.up.right.square"),
                  [path, app] { OpenWith::open(path, app); });
    }
}

void PreviewUnavailable::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // The panel is a direct child, so its geometry is already in this widget's coordinates.
    // Children paint after their parent, which leaves the card behind the texts.
    paintPanel(painter, QRectF(m_panel->geometry()));
}

// Without a given cloud it follows the shared one. The retry button, bar and spinner all sit in
// the same column, where hidden widgets take no room, so the one that sync shows appears right
// below the message.
CloudDownloadView::CloudDownloadView(const Node& node, const QString& url, CloudFiles* cloud, QWidget* parent)
    : QWidget(parent)
    , m_node(node)
    , m_url(url)
    , m_cloud(cloud ? cloud : &CloudFiles::shared())
{
    m_panel = centredPanel(this);
    auto* inner = static_cast<QVBoxLayout*>(m_panel->layout());
    m_symbol = new QLabel(m_panel);
    m_symbol->setFont(Symbols::font(28.6));
    m_symbol->setStyleSheet(QStringLiteral("color: #6E6E73;"));
    m_symbol->setAlignment(Qt::AlignCenter);
    m_symbol->setAccessibleName(QString()); // a picture of the words below: nothing to read out
    inner->addWidget(m_symbol, 0, Qt::AlignHCenter);
    inner->addSpacing(13);
    m_title = new QLabel(m_panel);
    m_title->setFont(interFont(15.4, 500));
    m_title->setStyleSheet(QStringLiteral("color: #1C1C1E;"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFixedWidth(static_cast<int>(PreviewUnavailable::maximumWidth));
    // One line, cut in the middle; the whole title in its tooltip.
    m_title->setText(QFontMetrics(m_title->font())
                         .elidedText(node.title, Qt::ElideMiddle, static_cast<int>(PreviewUnavailable::maximumWidth)));
    tooltip(m_title, node.title, std::nullopt, TooltipSide::bottom);
    inner->addWidget(m_title, 0, Qt::AlignHCenter);
    inner->addSpacing(4);
    // Starts empty and is filled by sync, which measures its height at the fixed width set next.
    m_message = messageLabel(QString(), m_panel);
    m_message->setFixedWidth(static_cast<int>(PreviewUnavailable::maximumWidth));
    inner->addWidget(m_message, 0, Qt::AlignHCenter);
    inner->addSpacing(17);
    auto* retry = new AccentButton(
        QStringLiteral("Try again"), accentBlue, true, [this] { startDownload(); }, m_panel);
    retry->setIcon(QStringLiteral("arrow.clockwise"));
    m_retry = retry;
    m_retry->setAccessibleName(QStringLiteral("Try again"));
    inner->addWidget(m_retry, 0, Qt::AlignHCenter);
    auto* bar = new QProgressBar(m_panel);
    // Thousandths move the bar in finer steps than percents would.
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setFixedSize(198, 6);
    bar->setAccessibleName(platformWords(QStringLiteral("Downloading from iCloud")));
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(0,0,0,0.08); border: none; border-radius: 3px; }"
                                      "QProgressBar::chunk { background: #0071E3; border-radius: 3px; }"));
    m_bar = bar;
    inner->addWidget(m_bar, 0, Qt::AlignHCenter);
    m_spinner = new Spinner(m_panel, 18, QStringLiteral("Downloading"));
    inner->addWidget(m_spinner, 0, Qt::AlignHCenter);
    if (m_cloud) {
        connect(m_cloud, &CloudFiles::failedChanged, this, &CloudDownloadView::sync);
        connect(m_cloud, &CloudFiles::fractionsChanged, this, &CloudDownloadView::sync);
    }
    // Comes last because it writes to the widgets created above.
    sync();
}

QString CloudDownloadView::downloadingMessage(const std::optional<qint64>& byteSize)
{
    QString text = QStringLiteral("Downloading from iCloud");
    if (byteSize) text += QStringLiteral(" · ") + formatByteSize(*byteSize);
    // The whole sentence is put together before platformWords sees it. Without a size it reads
    // "Downloading from iCloud…".
    return platformWords(text + QStringLiteral("…"));
}

QString CloudDownloadView::message() const
{
    return m_message->text();
}

double CloudDownloadView::shownFraction() const
{
    // Reads the bar, not the cloud, so it is the fraction as drawn: 0.4375 is stored as 437 and
    // comes back as 0.437. After progress ends the hidden bar keeps its last value.
    return static_cast<QProgressBar*>(m_bar)->value() / 1000.0;
}

bool CloudDownloadView::failed() const
{
    return m_cloud && m_cloud->failed().contains(m_url);
}

// None means the cloud has no entry for this file, which is distinct from a fraction of 0.
std::optional<double> CloudDownloadView::fraction() const
{
    if (!m_cloud) return std::nullopt;
    const auto found = m_cloud->fractions().constFind(m_url);
    if (found == m_cloud->fractions().cend()) return std::nullopt;
    return *found;
}

void CloudDownloadView::startDownload()
{
    // Changes no state here: the view follows when the cloud signals a change.
    if (m_cloud) m_cloud->download(m_url);
}

void CloudDownloadView::sync()
{
    const std::optional<double> part = fraction();
    // Failure wins over any fraction. Progress needs a value strictly between 0 and 1, so 0.25
    // shows the bar, while 0, 1 or no entry shows the spinner.
    m_state = failed() ? State::failed : (part && *part > 0 && *part < 1 ? State::progress : State::waiting);
    const bool failedNow = m_state == State::failed;
    m_symbol->setText(QString(Symbols::glyph(failedNow ? QStringLiteral("icloud.slash")
                                                       : QStringLiteral("icloud.and.arrow.down"))
                                  .value_or(Symbols::fallback())));
    m_message->setText(failedNow ? platformWords(QStringLiteral("Couldn’t download it from iCloud. Check that this "
                                                                "Mac is online and has space for it."))
                                 : downloadingMessage(m_node.byteSize));
    // Measured again after the text is set, since the failure message and the download message can
    // wrap to different numbers of lines.
    m_message->setMinimumHeight(m_message->heightForWidth(m_message->width()) + 4);
    // From here on one of the three controls is visible: retry when failed, the bar in progress,
    // the spinner while waiting.
    m_retry->setVisible(failedNow);
    m_bar->setVisible(m_state == State::progress);
    // The progress state implies that part holds a value, so it can be read without another test.
    if (m_state == State::progress) static_cast<QProgressBar*>(m_bar)->setValue(static_cast<int>(*part * 1000));
    m_spinner->setVisible(m_state == State::waiting);
}

// Asks again whenever the view is shown, so coming back after a failure tries once more without a
// click.
void CloudDownloadView::showEvent(QShowEvent*)
{
    startDownload();
}

void CloudDownloadView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    paintPanel(painter, QRectF(m_panel->geometry()));
}

PreviewLoading::PreviewLoading(const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
{
    // Clicks pass through to whatever lies beneath while the load runs.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_row = new QWidget(this);
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9); // 8.8 rounded to whole pixels
    row->addWidget(new Spinner(m_row, 16, label));
    auto* text = new QLabel(label, m_row);
    text->setFont(interFont(14.3, 500));
    QPalette grey = text->palette();
    grey.setColor(QPalette::WindowText, iconGrey);
    text->setPalette(grey);
    row->addWidget(text);
    outer->addStretch();
    outer->addWidget(m_row, 0, Qt::AlignVCenter);
    outer->addStretch();
    // A load that ends within 0.2 s never flashes a spinner.
    m_row->hide();
    m_wait.setSingleShot(true);
    m_wait.setInterval(200);
    // The flag is never reset, so once the row has appeared, a later hide and show brings it back
    // without the delay.
    connect(&m_wait, &QTimer::timeout, this, [this] {
        m_shown = true;
        m_row->show();
    });
}

void PreviewLoading::showEvent(QShowEvent*)
{
    // A second show during the wait leaves the running timer alone, so the delay is not prolonged.
    if (!m_shown && !m_wait.isActive()) m_wait.start();
}

// Stopping makes the timer inactive, which the next show needs to start it. Hidden after 150 ms,
// the row waits a full 200 ms again, not the remaining 50.
void PreviewLoading::hideEvent(QHideEvent*)
{
    // Gone from the screen before its time: it starts over when it comes back.
    m_wait.stop();
}

} // namespace corbelia
