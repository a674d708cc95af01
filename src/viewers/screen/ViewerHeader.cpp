/*
 * Builds a viewer's top row in one of two forms and fits it to the width at hand. With a canvas in
 * the setup the row holds a trail and a glass pill of facts; otherwise it holds the glyph, the
 * name and plain detail labels. Both forms fill the same detail and status labels, so the status
 * setters serve either, and a set m_trail tells which form stands. refit() measures the row into
 * m_room, has ViewerHeaderFit choose a fit from that and the last one, applies it to the widgets
 * and signals when the tucking changed.
 */
#include "viewers/screen/ViewerHeader.h"

#include "chrome/ChromeServices.h"
#include "interface/FileGlyphView.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "pages/blocks/EmbedBar.h"
#include "pages/screen/ScreenTrail.h"
#include "platform/PlatformWords.h"
#include "platform/PreviewKind.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <cmath>

namespace corbelia {

namespace {

// Starts hidden, so a label with nothing to say takes neither width nor spacing until a setter or
// a refit shows it.
QLabel* detailLabel(const QString& style, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(interFont(13.200000000000001, 400));
    label->setStyleSheet(style);
    label->hide();
    return label;
}

void editedHereHint(QLabel* mark)
{
    const QString hint = platformWords(
        QStringLiteral("Edits made in Corbelia stay in Corbelia. To go back to the file in Finder, choose Use Finder’s "
                       "Version in ⋯."));
    mark->setToolTip(hint);
    mark->setAccessibleDescription(hint);
}

// The file's glyph and name as one button; it dims while pressed.
class EmbedName : public QAbstractButton {
public:
    explicit EmbedName(QWidget* parent)
        : QAbstractButton(parent)
        , m_row(new QHBoxLayout(this))
    {
        m_row->setContentsMargins(0, 0, 0, 0);
        m_row->setSpacing(9);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        // An effect on the button covers its children as well, so glyph and name dim together.
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(1);
        setGraphicsEffect(dim);
        connect(this, &QAbstractButton::pressed, this, [dim] { dim->setOpacity(0.6); });
        connect(this, &QAbstractButton::released, this, [dim] { dim->setOpacity(1); });
    }
    void take(QWidget* part)
    {
        // The button takes the clicks on its parts.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_row->addWidget(part, 0, Qt::AlignVCenter);
    }
    QSize sizeHint() const override { return m_row->sizeHint(); }
    QSize minimumSizeHint() const override { return m_row->minimumSize(); }

protected:
    // QAbstractButton leaves painting to its subclass; nothing is drawn here because the glyph and
    // the label paint themselves.
    void paintEvent(QPaintEvent*) override {}

private:
    QHBoxLayout* m_row;
};

// The colour is written with its alpha, so a translucent ink stays translucent. Opaque #6E6E73
// with padding gives "color: #ff6e6e73; padding-left: 4px;".
QString colourStyle(const QColor& colour, bool padded)
{
    return QStringLiteral("color: %1;%2")
        .arg(colour.name(QColor::HexArgb), padded ? QStringLiteral(" padding-left: 4px;") : QString());
}

} // namespace

ViewerHeader::ViewerHeader(Setup setup, QWidget* screen)
    : QWidget(screen)
    , m_setup(std::move(setup))
{
    auto* row = new QHBoxLayout(this);
    row->setSpacing(9);
    if (m_setup.canvas) {
        buildTrail(row);
    } else {
        // A pane's title may hold its round 44-point back button: the row
        // keeps its height for it, everything centred as before.
        const int vertical = m_setup.paneControls ? 7 : 13;
        row->setContentsMargins(int(std::lround(leadingInset())), vertical, 13, vertical);
        buildNameAndDetails(row);
    }
    // The tools are moved out of m_setup, so m_setup.tools must not be read after this.
    ViewerToolPill::Setup tools = std::move(m_setup.tools);
    tools.header = this;
    m_tools = std::make_unique<ViewerToolPill>(std::move(tools));
    // Added last, behind the stretch that either build method ends with. That puts it at the
    // trailing edge, and refitName() relies on it being there when it measures the pill.
    row->addWidget(m_tools->pill(), 0, Qt::AlignVCenter);
}

ViewerHeader::~ViewerHeader() = default;

void ViewerHeader::buildNameAndDetails(QHBoxLayout* row)
{
    const Node& node = m_setup.node;
    const QString mime = previewMimeType(node.title, node.mime);
    // The smaller glyph is for embeds without a pane's controls.
    const bool small = m_setup.embedded && !m_setup.paneControls;
    auto* glyph = new FileGlyphView(mime, node.title, small ? 17.6 : 18.7, QColor(0x6E, 0x6E, 0x73), false, this);
    glyph->setFixedSize(small ? 22 : 31, small ? 22 : 31);
    m_glyph = glyph;
    row->addWidget(m_glyph, 0, Qt::AlignVCenter);
    m_title = new QLabel(displayTitle(node.title), this);
    m_title->setFont(interFont(14.3, 500));
    m_title->setStyleSheet(QStringLiteral("color: #1C1C1E;"));
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    // The same floor of 26 that refitName() uses when it cuts the name.
    m_title->setMinimumWidth(26);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    m_details = new QLabel(this);
    m_details->setFont(interFont(13.2, 400));
    m_details->setStyleSheet(QStringLiteral("color: #6E6E73; padding-left: 4px;"));
    row->addWidget(m_details, 0, Qt::AlignVCenter);
    // Files whose edits stay in the library say so beside their facts.
    m_editedHere = detailLabel(QStringLiteral("color: #6E6E73; padding-left: 4px;"), this);
    m_editedHere->setText(QStringLiteral("Edited here"));
    editedHereHint(m_editedHere);
    row->addWidget(m_editedHere, 0, Qt::AlignVCenter);
    m_status = detailLabel(QStringLiteral("color: #6E6E73; padding-left: 4px;"), this);
    row->addWidget(m_status, 0, Qt::AlignVCenter);
    m_sketchStatus = detailLabel(QStringLiteral("color: #6E6E73; padding-left: 4px;"), this);
    row->addWidget(m_sketchStatus, 0, Qt::AlignVCenter);
    // Read by the refits: "Edited here" shows only when this is set and no editing is going on.
    m_keptOriginal = m_setup.keptOriginal;
    // More than empty space: refitName() counts the visible widgets behind this stretch as the
    // pill. A detail added after it would be measured as part of the tools.
    row->addStretch(1);
}

// The glyph and the name label are not made in this form, so code that uses them has to rule out
// m_trail first, as setPaneTitle() does.
void ViewerHeader::buildTrail(QHBoxLayout* row)
{
    m_trail = new ScreenTrail(m_setup.node, *m_setup.canvas, m_setup.home, m_setup.back, m_setup.openFolder, this);
    row->addWidget(m_trail, 0, Qt::AlignVCenter);
    // The facts and the save states sit on glass beside the trail.
    auto* facts = new GlassPill(false, true, this);
    // The same style that statusStyle(false) returns with a trail; the two have to change
    // together, or a status would change its look at its first update.
    const QString ink = QStringLiteral("color: rgba(255, 255, 255, 158); padding: 0 6px;");
    m_details = detailLabel(ink, facts);
    facts->addItem(m_details);
    m_editedHere = detailLabel(ink, facts);
    m_editedHere->setText(QStringLiteral("Edited here"));
    editedHereHint(m_editedHere);
    facts->addItem(m_editedHere);
    m_status = detailLabel(ink, facts);
    facts->addItem(m_status);
    m_sketchStatus = detailLabel(ink, facts);
    facts->addItem(m_sketchStatus);
    m_factsPill = facts;
    row->addWidget(facts, 0, Qt::AlignVCenter);
    m_keptOriginal = m_setup.keptOriginal;
    row->addStretch(1);
}

double ViewerHeader::leadingInset() const
{
    return m_setup.paneControls ? m_setup.paneInset + leading : leading;
}

// Replaces just the leading margin and keeps the other three, which depend on how the row was set
// up. With a trail the margins are set by refitTrail() instead.
void ViewerHeader::setPaneInset(double inset)
{
    if (m_trail || inset == m_setup.paneInset) return;
    m_setup.paneInset = inset;
    const QMargins margins = layout()->contentsMargins();
    layout()->setContentsMargins(int(std::lround(leadingInset())), margins.top(), margins.right(), margins.bottom());
}

// The header becomes the parent of the title and deletes it when another replaces it. Null brings
// the file's own glyph and name back.
void ViewerHeader::setPaneTitle(QWidget* title)
{
    if (m_trail || title == m_paneTitle) return;
    auto* row = static_cast<QHBoxLayout*>(layout());
    if (m_paneTitle) {
        // Deleted later: the click that changed the title may be running in it.
        row->removeWidget(m_paneTitle);
        m_paneTitle->hide();
        m_paneTitle->deleteLater();
    }
    m_paneTitle = title;
    m_title->setVisible(!title);
    m_glyph->setVisible(!title);
    if (title) {
        title->setParent(this);
        // Goes in front of the glyph and name, which stay in the row hidden, so they can return
        // without being inserted again.
        row->insertWidget(0, title, 0, Qt::AlignVCenter);
        title->show();
    }
}

// For the form with a name, since it moves the glyph and the title label into a button of their
// own.
void ViewerHeader::styleEmbedBar(const EmbedBarStyle& bar, std::function<void()> openBeside)
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    // 17.6 leading and 6.6 trailing, the pill centred in 57.2.
    row->setContentsMargins(18, 7, 7, 6);
    // The name opens the file beside.
    auto* name = new EmbedName(this);
    // Taken before the removal, so that the button lands where the glyph was. indexOf() gives -1
    // for a widget that is not in the row, which the max() below turns into the front.
    const int at = row->indexOf(m_glyph);
    row->removeWidget(m_glyph);
    row->removeWidget(m_title);
    // Adding the parts to the button's layout makes the button their parent; refitName() tells by
    // that parent where the tooltip belongs.
    name->take(m_glyph);
    name->take(m_title);
    row->insertWidget(std::max(at, 0), name, 0, Qt::AlignVCenter);
    name->setAccessibleName(QStringLiteral("Open ") + displayTitle(m_setup.node.title) + QStringLiteral(" beside"));
    connect(name, &QAbstractButton::clicked, this, [open = std::move(openBeside)] {
        if (open) open();
    });
    m_title->setStyleSheet(colourStyle(bar.fg, false));
    m_details->setStyleSheet(colourStyle(bar.fg3, true));
    m_editedHere->setStyleSheet(colourStyle(bar.fg3, true));
    // Kept for later: each status change builds its style anew and would otherwise lose the bar's
    // colour.
    m_statusInk = bar.fg3;
    m_status->setStyleSheet(statusStyle(false));
    m_sketchStatus->setStyleSheet(statusStyle(false));
}

QString ViewerHeader::statusStyle(bool failed) const
{
    // A style sheet replaces the whole style: the padding goes with the colour.
    if (m_trail)
        return failed ? QStringLiteral("color: #FF453A; padding: 0 6px;")
                      : QStringLiteral("color: rgba(255, 255, 255, 158); padding: 0 6px;");
    // A failure is red whatever ink the bar has given.
    return failed ? QStringLiteral("color: #D70015; padding-left: 4px;") : colourStyle(m_statusInk, true);
}

// Changes the label alone; the row is not measured again until the next refit().
void ViewerHeader::setEditStatus(bool shown, const QString& text, bool failed)
{
    m_status->setVisible(shown);
    m_status->setText(text);
    m_status->setStyleSheet(statusStyle(failed));
}

// No text hides the label, and the refits then leave it out of their sums. While saving, the text
// is set heavier.
void ViewerHeader::setDrawingsStatus(const std::optional<QString>& text, bool saving, bool failed)
{
    m_sketchStatus->setVisible(text.has_value());
    m_sketchStatus->setText(text.value_or(QString()));
    m_sketchStatus->setFont(interFont(13.200000000000001, saving ? 500 : 400));
    m_sketchStatus->setStyleSheet(statusStyle(failed));
}

void ViewerHeader::refit(const Shown& shown)
{
    if (m_trail) refitTrail(shown);
    else refitName(shown);
}

void ViewerHeader::refitTrail(const Shown& shown)
{
    const bool fullScreen = window() && window()->isFullScreen();
    const double x = mapTo(window(), QPoint(0, 0)).x();
    const double reserve = WindowTopRow::reserve(x);
    const double lead = ViewerHeaderFit::trailLead(fullScreen, reserve);
    layout()->setContentsMargins(int(std::lround(lead)), 13, 13, 13);
    const bool editing = shown.editing;
    // While editing, the facts give way to the state of the edit.
    const QString shownFacts = editing ? QString() : shown.facts;
    m_details->setText(shownFacts);
    m_details->setVisible(!shownFacts.isEmpty());
    m_editedHere->setVisible(!editing && m_keptOriginal);
    m_factsPill->updateGeometry();
    GlassPill* pill = m_tools->pill();
    m_room.row = width();
    const double was = m_room.pill;
    // isHidden() asks for the pill's own flag. isVisible() would also be false while the header or
    // its window is not shown yet, and the pill would measure as 0.
    m_room.pill = pill->isHidden() ? 0 : pill->sizeHint().width();
    const double measured = m_room.fullPill;
    // Only an untucked pill shows its full width; while tucked, the last full width measured is
    // kept for the fit to work with.
    if (!m_trailFit.tucked) m_room.fullPill = m_room.pill;
    // The menus beside the trail make room by the pill as it stands.
    if (m_room.fullPill != measured || m_room.pill != was) Q_EMIT pillMeasured();
    const ViewerHeaderFit::Trail fit =
        ViewerHeaderFit::refitTrail(m_room, fullScreen, m_trailFit, reserve, WindowTopRow::reserve(x, true));
    if (fit == m_trailFit) {
        // The same fit still needs this: the facts may have changed their width or gone since the
        // last pass.
        applyTrailRoom();
        return;
    }
    const bool tuck = fit.tucked != m_trailFit.tucked;
    m_trailFit = fit;
    applyTrailRoom();
    // Sent after the new fit is stored and applied, so a slot that asks for another refit starts
    // from it.
    if (tuck) Q_EMIT tuckedChanged();
}

// With a room of 400 and facts of 111 + 9 spacing = 120, the trail would be left 280. If that is
// at least trailKeeps, the facts show and the trail gets 280; if not, they hide and it gets the
// whole 400. An infinite room sets no limit, so the facts show and the trail stays unlimited.
void ViewerHeader::applyTrailRoom()
{
    // The facts take their share of the trail's room, but only beyond what
    // the trail keeps for the space, its buttons and the file's name: they
    // give way first.
    bool anyFact = false;
    // isHidden() reads each label's own flag, also inside a hidden pill. With isVisible() the
    // labels would count as gone once the pill was hidden, and it could never come back.
    for (QLabel* label : {m_details, m_editedHere, m_status, m_sketchStatus}) anyFact = anyFact || !label->isHidden();
    const double facts = anyFact ? m_factsPill->sizeHint().width() + 9 : 0;
    const bool roomy = std::isinf(m_trailFit.room) || m_trailFit.room - facts >= ViewerHeaderFit::trailKeeps;
    m_factsPill->setVisible(anyFact && roomy);
    const double share = m_factsPill->isHidden() ? 0 : facts;
    m_trail->setRoom(std::isinf(m_trailFit.room) ? m_trailFit.room : std::max(m_trailFit.room - share, 0.0));
}

void ViewerHeader::refitName(const Shown& shown)
{
    const bool editing = shown.editing;
    const QString title = displayTitle(m_setup.node.title);
    const QString shownFacts = editing ? QString() : shown.facts;
    m_details->setText(shownFacts);
    const bool editedHere = !editing && m_keptOriginal;
    const QFontMetricsF titleMetrics(m_title->font());
    const QFontMetricsF detailMetrics(m_details->font());
    // The pill is everything after the name and details: the edit controls
    // and the tool pill.
    double pill = 0;
    auto* row = static_cast<QHBoxLayout*>(layout());
    bool after = false;
    for (int i = 0; i < row->count(); ++i) {
        QWidget* widget = row->itemAt(i)->widget();
        if (!widget) {
            // An item without a widget is the stretch or a nested layout; only the stretch starts
            // the count.
            after = after || row->itemAt(i)->spacerItem();
            continue;
        }
        if (after && !widget->isHidden()) pill += widget->sizeHint().width() + ViewerHeaderFit::gap;
    }
    // The advance measures the bare text, so 4.4 is added to cover the label's left padding of 4
    // pixels.
    const double statusWidth = editing ? detailMetrics.horizontalAdvance(m_status->text()) + 4.4 : 0;
    // What lies between the insets. A page embed has the smaller trailing one that styleEmbedBar()
    // sets.
    m_room.row = width() - leadingInset() - (m_setup.pageEmbed ? 6.6 : 13.2);
    // The loop adds a gap for each widget, one too many: widgets of 60 and 200 come to 260 and two
    // gaps, of which one is taken off. With nothing visible behind the stretch the result is held
    // at 0.
    m_room.pill = std::max(pill - ViewerHeaderFit::gap, 0.0);
    // Measured on the whole title, not on the label's text, which may still be the cut one from
    // the last pass; a name once cut would otherwise not grow back.
    m_room.name = m_paneTitle ? m_paneTitle->sizeHint().width() : titleMetrics.horizontalAdvance(title);
    double details = shownFacts.isEmpty() ? 0 : detailMetrics.horizontalAdvance(shownFacts) + 4.4;
    if (editedHere) details += detailMetrics.horizontalAdvance(m_editedHere->text()) + 4.4 + ViewerHeaderFit::gap;
    // The drawings' state shows in both the full and the reduced details.
    const double sketchWidth = !m_sketchStatus->isHidden() ? detailMetrics.horizontalAdvance(m_sketchStatus->text()) +
                                                                 4.4 + ViewerHeaderFit::gap
                                                           : 0;
    m_room.details = (editing ? statusWidth : details) + sketchWidth;
    // The reduced details drop the facts and "Edited here" but keep the states. While editing,
    // both widths are the same, as the facts are gone already.
    m_room.least = statusWidth + sketchWidth;
    if (!m_fit.tucked) m_room.fullPill = m_room.pill;
    // Noted before m_fit is overwritten, so that the end can tell whether the tucking changed.
    const bool wasTucked = m_fit.tucked;
    m_fit = ViewerHeaderFit::refit(m_room, {m_setup.embedded, m_paneTitle != nullptr, m_setup.paneControls}, m_fit);

    using Fit = ViewerHeaderFit::Fit;
    const bool narrowHeader = m_setup.pageEmbed || shown.narrow;
    // At the smallest fit the glyph gives way in embeds and narrow headers and stays elsewhere;
    // beside a pane's title it is not shown at all.
    m_glyph->setVisible(!m_paneTitle && !(m_fit.fit == Fit::least && (m_setup.embedded || narrowHeader)));
    m_details->setVisible(m_fit.fit == Fit::all && !shownFacts.isEmpty());
    m_editedHere->setVisible(m_fit.fit == Fit::all && editedHere);
    // The name takes what is left and is cut in the middle.
    double room = m_room.row - m_room.pill - 2 * ViewerHeaderFit::gap;
    if (m_glyph->isVisible()) room -= m_glyph->width() + ViewerHeaderFit::gap;
    const bool anyDetail = !m_details->isHidden() || !m_editedHere->isHidden() || !m_status->isHidden() ||
                           !m_sketchStatus->isHidden();
    if (anyDetail) room -= (m_fit.fit == Fit::all ? m_room.details : m_room.least) + ViewerHeaderFit::gap;
    // A pane's title cuts itself at the width the row leaves it.
    if (m_paneTitle) {
        if (m_fit.tucked != wasTucked) Q_EMIT tuckedChanged();
        return;
    }
    // elidedText() returns the title unchanged when it fits, so comparing the two tells whether
    // the tooltip has to give the full name.
    const QString cut = titleMetrics.elidedText(title, Qt::ElideMiddle, std::max(room, 26.0));
    m_title->setText(cut);
    m_title->setToolTip(m_fit.nameCut || cut != title ? title : QString());
    // Under the embed bar the name is a button: the tooltip is its own.
    if (QWidget* name = m_title->parentWidget(); name != this) name->setToolTip(m_title->toolTip());
    if (m_fit.tucked != wasTucked) Q_EMIT tuckedChanged();
}

} // namespace corbelia
