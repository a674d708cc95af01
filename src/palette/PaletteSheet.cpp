/*
 * Builds the palette's sheet, lays it out and shows it over the window. PaletteLayer follows the
 * palette's open state: it makes a sheet when none is mounted, pops it in and out, and closes the
 * palette on a press outside. The sheet holds the search field, toggles, filters, results, preview
 * and footer. Its controls only call setters on the shared Palette, and the look changes when the
 * palette's signals come back through the refresh methods, place and the footer's follow. Geometry
 * flows downwards, from the layer's frame to the sheet and on to its parts, and hidden widgets
 * give up their room.
 */
#include "palette/PaletteSheet.h"

#include "interface/DisplayTicker.h"
#include "interface/FieldAreaMarker.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/LateFocus.h"
#include "interface/LayerPop.h"
#include "interface/Motion.h"
#include "interface/Presence.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "interface/WindowServices.h"
#include "library/Library.h"
#include "palette/PaletteControls.h"
#include "palette/PalettePreview.h"
#include "palette/PaletteResults.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

namespace corbelia {

namespace {

QColor white(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha));
}

constexpr double searchRow = 61.6;
// The height of the pills and the gap beneath them, 39.6 in all; place adds it while the filter
// row is not hidden.
constexpr double filterRowHeight = 30.8 + 8.8;
constexpr double footerHeight = 44;
constexpr double paneWidth = 426.8;

struct KindChoice {
    NodeKind kind;
    const char* symbol;
};
// Serves both the type menu, in this order, and the symbol and words of the type pill, so an added
// kind needs one entry here.
constexpr KindChoice kindTable[] = {{NodeKind::page, "doc.text"},
                                    {NodeKind::folder, "folder"},
                                    {NodeKind::file, "document"},
                                    {NodeKind::link, "globe"}};

} // namespace

PaletteFooter::PaletteFooter(Palette& palette, QWidget* parent)
    : QWidget(parent)
    , m_palette(palette)
{
    setObjectName(QStringLiteral("PaletteFooter"));
    // The test tells the pump whether anything on the bar still moves. A newly animated value has
    // to be added to it, or its motion would not count.
    m_pump = new AnimationPump(this, [this] {
        return m_open.running() || m_beside.running() || m_changeType.running() || m_status.running();
    });
    // One change in the palette can send several of these signals; follow compares before it acts,
    // so the later calls cost little.
    for (auto signal : {&Palette::resultsChanged, &Palette::selectedChanged, &Palette::searchingChanged,
                        &Palette::queryChanged, &Palette::statusChanged})
        connect(&palette, signal, this, [this] { follow(true); });
    follow(false);
}

// Compares what the bar shows with what the palette now says and starts motion for the differences
// alone. Without animation it starts out as changed, so the first call always draws.
void PaletteFooter::follow(bool animate)
{
    const Animation fade = animate ? Animation::timed(0.15, curveA()) : Animation::none();
    // Most new results leave the bar as it was: it is redrawn, glass under
    // it included, only when something on it moves.
    bool changed = !animate;
    const auto towards = [&](Animated& value, bool shown) {
        // Compares with the target and not the present value, so a signal arriving in the middle
        // of a fade does not start that fade again.
        if (value.target() == (shown ? 1 : 0)) return;
        value.set(shown ? 1 : 0, fade);
        changed = true;
    };
    towards(m_beside, besideShown());
    towards(m_changeType, changeTypeShown());
    if (const QString hint = openHint(); hint != m_open.text()) {
        m_open.setText(hint);
        changed = true;
    }
    const QString status = m_palette.statusLine().value_or(QString());
    if (status != m_status.text()) {
        // Each new text gets a turn number of its own, counted up here. A palette without a status
        // sets an empty text, which lets the old line roll away.
        m_status.set(status, ++m_statusTurn, animate ? Animation::spring(0.3 * slowMotion()) : Animation::none());
        changed = true;
    }
    if (!changed) return;
    // The hint's setText takes no animation, so an unanimated call has to settle it separately.
    if (!animate) m_open.settle();
    m_pump->poke();
    update();
}

// The order is the order of precedence: a web address to save, then asking the coworker when
// nothing was found, then the selected row. A file row with page 12 reads "Open at page 12"; a row
// without a page, or no row at all, reads "Open".
QString PaletteFooter::openHint() const
{
    if (m_palette.websiteURL()) return QStringLiteral("Save website");
    if (m_palette.nothingFound()) return QStringLiteral("Ask the coworker");
    if (const auto row = m_palette.selectedRow(); row && row->node.kind == NodeKind::file && row->page)
        return QStringLiteral("Open at page ") + QString::number(*row->page);
    return QStringLiteral("Open");
}

// The hint needs a selected row that is not a link, and it is withdrawn while nothing is found.
bool PaletteFooter::besideShown() const
{
    const auto row = m_palette.selectedRow();
    return !m_palette.nothingFound() && row && row->node.kind != NodeKind::link;
}

// Hints are placed from both ends: x moves right past the opening hints, right moves left past the
// closing ones, and the status line gets the room between. Widths come from the hints' words, so a
// hint has to move its edge even when it is not drawn.
void PaletteFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, width(), 1), white(0.1));
    const double h = height();
    double x = 17.6;
    PaletteHint::paint(p, QPointF(x, 0), h, {QStringLiteral("↵")}, m_open);
    x += PaletteHint::width({QStringLiteral("↵")}, m_open.text()) + 17.6;
    // Opacity is painter state, so it is saved and put back; otherwise a fading hint would dim
    // everything drawn after it.
    const auto faded = [&](double opacity, auto draw) {
        if (opacity <= 0) return;
        p.save();
        p.setOpacity(opacity);
        draw();
        p.restore();
    };
    const QStringList besideKeys = {QStringLiteral("Ctrl"), QStringLiteral("↵")};
    const QString beside = QStringLiteral("Open beside");
    faded(m_beside.value(), [&] { PaletteHint::paint(p, QPointF(x, 0), h, besideKeys, beside); });
    // The hint keeps its room while faded out, so the bar does not shift.
    x += PaletteHint::width(besideKeys, beside) + 17.6;
    double right = width() - 17.6;
    const QString close = QStringLiteral("Close");
    right -= PaletteHint::width({QStringLiteral("esc")}, close);
    PaletteHint::paint(p, QPointF(right, 0), h, {QStringLiteral("esc")}, close);
    const QString change = QStringLiteral("Change type");
    // Taken off whether or not the hint is visible, so that the status line does not shift as the
    // hint fades.
    right -= 17.6 + PaletteHint::width({QStringLiteral("tab")}, change);
    faded(m_changeType.value(),
          [&] { PaletteHint::paint(p, QPointF(right, 0), h, {QStringLiteral("tab")}, change); });
    // The status line gives way in a narrow window: the hints keep their
    // words and it is cut short, with an ellipsis, to the room between them.
    // A cut line stands still rather than roll; a bare ellipsis says
    // nothing, so with no room for a word the line is left out.
    const double room = right - 17.6 - x;
    const QFont font = interFont(13.2, 400);
    const QString cut = elidedTabular(m_status.text(), font, room);
    if (cut == m_status.text()) {
        // A longer line rolling away keeps to the room as well.
        p.setClipRect(QRectF(x, 0, std::max(0.0, room), h));
        // The rectangle is as wide as the bar and ends 17.6 before the hints. It may reach past
        // the left edge, and the clip is what holds the line to its room.
        m_status.paint(p, QRectF(right - 17.6 - width(), 0, width(), h), font, white(0.72), Qt::AlignRight);
    } else if (cut.size() > 1) {
        p.setPen(white(0.72));
        drawTabular(p, QRectF(x, 0, room, h), Qt::AlignRight | Qt::AlignVCenter, cut, font);
    }
}

QString PaletteSheet::placeholder(const Palette& palette)
{
    const std::optional<Space> space = palette.library().space();
    return QStringLiteral("Search filenames and pages in ") + (space ? space->name : QStringLiteral("My Space")) +
           QStringLiteral("…");
}

// The filters are built before their fade and the first refresh, which both use them. The
// refreshes at the end bring the new widgets in line with a palette that may already have a query,
// filters and a selected row.
PaletteSheet::PaletteSheet(Palette& palette, QWidget* parent)
    : QWidget(parent)
    , m_palette(palette)
{
    setObjectName(QStringLiteral("PaletteSheet"));
    setCursor(Qt::ArrowCursor);
    // Needed for the cursor to change over the search row without a button held down.
    setMouseTracking(true);
    // A click anywhere on the sheet (a pill, a toggle, the search row) keeps
    // the search field editing, so that typing goes on reaching it.
    new FieldAreaMarker(this);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("PaletteField"));
    m_field->setFrame(false);
    m_field->setAccessibleName(QStringLiteral("Search"));
    m_field->setFont(interFont(18.7, 400));
    m_field->setPlaceholderText(placeholder(palette));
    QPalette colours = m_field->palette();
    colours.setColor(QPalette::Text, white(0.95));
    colours.setColor(QPalette::PlaceholderText, white(0.72));
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Highlight, QColor::fromRgbF(0, 0.4431f, 0.8902f, 0.6f));
    m_field->setPalette(colours);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setText(palette.query());
    palette.field = m_field;
    // Connected to textEdited, which Qt sends for the user's typing and not for setText, so text
    // the palette puts into the field does not come back as a new query.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_palette.setQuery(text); });
    connect(&palette, &Palette::queryChanged, this, [this] {
        // The comparison matters while typing: setting the same text again would send the cursor
        // to the end in the middle of an edit.
        if (m_field->text() != m_palette.query()) m_field->setText(m_palette.query());
    });

    m_previewToggle = new PaletteControl(PaletteControl::Kind::toggle, this);
    m_previewToggle->setSymbol(QStringLiteral("sidebar.right"));
    m_previewToggle->setBaseSize(16);
    m_previewToggle->setAccessibleName(QStringLiteral("Preview"));
    // The click changes the palette and not the button; the button turns when showPreviewChanged
    // runs refreshFilters.
    connect(m_previewToggle, &QAbstractButton::clicked, this,
            [this] { m_palette.setShowPreview(!m_palette.showPreview()); });
    m_filtersToggle = new PaletteControl(PaletteControl::Kind::toggle, this);
    m_filtersToggle->setSymbol(QStringLiteral("line.3.horizontal.decrease.circle"));
    m_filtersToggle->setBaseSize(17);
    m_filtersToggle->setAccessibleName(QStringLiteral("Filters"));
    connect(m_filtersToggle, &QAbstractButton::clicked, this,
            [this] { m_palette.setShowFilters(!m_palette.showFilters()); });

    buildFilters();
    m_results = new PaletteResults(palette, this);
    m_pane = new QWidget(this);
    m_pane->setObjectName(QStringLiteral("PalettePreviewPane"));
    m_footer = new PaletteFooter(palette, this);

    // The filter row and the preview pane fade in and out.
    Transition fade;
    fade.insertion.fade = Animation::timed(0.15, curveA());
    fade.removal.fade = fade.insertion.fade;
    m_filtersFade = new Presence(m_filters, fade, QPointF(0.5, 0.5));
    m_paneFade = new Presence(m_pane, fade, QPointF(0.5, 0.5));
    // Recorded before the first refreshFilters, which starts a fade when this differs from the
    // palette. A sheet that opens with its filters thus shows them at once.
    m_filtersShown = filterRowShown();
    m_filters->setVisible(m_filtersShown);
    m_pane->setVisible(palette.showPreview());
    connect(&palette, &Palette::showPreviewChanged, this, [this] {
        if (m_palette.showPreview()) {
            m_paneFade->arrive();
        } else {
            QPointer<QWidget> pane = m_pane;
            // The pane is hidden after its fade and not before, and the pointer guards against the
            // sheet going away in between.
            m_paneFade->leave([pane] {
                if (pane) pane->hide();
            });
        }
        refreshFilters();
        refreshPreview();
        place();
    });
    connect(&palette, &Palette::showFiltersChanged, this, [this] {
        refreshFilters();
        place();
    });
    connect(&palette, &Palette::filtersChanged, this, [this] {
        refreshFilters();
        place();
    });
    // Any of these signals may leave the preview as it is; refreshPreview compares its key and
    // then keeps the card.
    connect(&palette, &Palette::selectedChanged, this, &PaletteSheet::refreshPreview);
    connect(&palette, &Palette::resultsChanged, this, &PaletteSheet::refreshPreview);
    connect(&palette, &Palette::shownQueryChanged, this, &PaletteSheet::refreshPreview);
    refreshFilters();
    refreshPreview();
}

// Creates the pills without their state, which refreshFilters sets. The menus are given as
// functions that read the palette when they run, so their check marks and folders are those of
// that moment.
void PaletteSheet::buildFilters()
{
    m_filters = new QWidget(this);
    m_filters->setObjectName(QStringLiteral("PaletteFilters"));
    m_titleOnly = new PaletteControl(PaletteControl::Kind::pill, m_filters);
    m_titleOnly->setSymbol(QStringLiteral("textformat"));
    m_titleOnly->setText(QStringLiteral("Title only"));
    connect(m_titleOnly, &QAbstractButton::clicked, this, [this] { m_palette.setTitleOnly(!m_palette.titleOnly()); });
    // A menu's function or action may run after the palette has gone, so each of them tests this
    // pointer for itself.
    QPointer<Palette> palette(&m_palette);
    m_type = new PaletteControl(PaletteControl::Kind::menuPill, m_filters);
    m_type->setMenu(QStringLiteral("palette-type"), [palette] {
        std::vector<MenuEntry> entries;
        if (!palette) return entries;
        MenuItem any;
        any.id = freshMenuID();
        any.title = QStringLiteral("Any type");
        any.checked = !palette->kind().has_value();
        any.action = [palette] {
            if (palette) palette->setKind(std::nullopt);
        };
        entries.push_back(MenuEntry::makeItem(any));
        for (const KindChoice& choice : kindTable) {
            MenuItem item;
            item.id = freshMenuID();
            item.icon = QString::fromLatin1(choice.symbol);
            item.title = Palette::kindGroupLabel(choice.kind);
            item.checked = palette->kind() == choice.kind;
            const NodeKind kind = choice.kind;
            // The action runs after the loop has ended, so it holds its own copy of the kind, as
            // the folder items hold a copy of the id.
            item.action = [palette, kind] {
                if (palette) palette->setKind(kind);
            };
            entries.push_back(MenuEntry::makeItem(item));
        }
        return entries;
    });
    m_in = new PaletteControl(PaletteControl::Kind::menuPill, m_filters);
    m_in->setSymbol(QStringLiteral("folder"));
    m_in->setMenu(QStringLiteral("palette-in"), [palette] {
        std::vector<MenuEntry> entries;
        if (!palette) return entries;
        MenuItem anywhere;
        anywhere.id = freshMenuID();
        anywhere.title = QStringLiteral("Anywhere");
        anywhere.checked = !palette->within().has_value();
        anywhere.action = [palette] {
            if (palette) palette->setWithin(std::nullopt);
        };
        entries.push_back(MenuEntry::makeItem(anywhere));
        // Asks for the children of no parent, so folders lying inside other folders are not
        // offered.
        for (const Node& node : palette->library().children(std::nullopt)) {
            if (node.kind != NodeKind::folder) continue;
            MenuItem item;
            item.id = freshMenuID();
            item.swatch = nodeQColor(node.color);
            item.title = node.title.isEmpty() ? QStringLiteral("Corbelia") : node.title;
            item.checked = palette->within() == node.id;
            const QString id = node.id;
            item.action = [palette, id] {
                if (palette) palette->setWithin(id);
            };
            entries.push_back(MenuEntry::makeItem(item));
        }
        return entries;
    });
    m_clear = new PaletteControl(PaletteControl::Kind::clear, m_filters);
    m_clear->setText(QStringLiteral("Clear"));
    // Clears the three filters and leaves the setting for showing the filter row alone.
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        m_palette.setKind(std::nullopt);
        m_palette.setWithin(std::nullopt);
        m_palette.setTitleOnly(false);
    });
}

// Brings toggles and pills in line with the palette, starts the row's fade if it comes or goes,
// and then places the pills. Placing comes last because it depends on which pills are hidden and
// how wide their new words make them.
void PaletteSheet::refreshFilters()
{
    m_previewToggle->setOn(m_palette.showPreview());
    m_previewToggle->setLabel(m_palette.showPreview() ? QStringLiteral("Hide preview") : QStringLiteral("Show preview"));
    // Lit by active filters as well as by the open row, while the label follows the row alone.
    // With a filter set and the filters setting off, the toggle is on and still reads "Show
    // filters".
    m_filtersToggle->setOn(m_palette.showFilters() || m_palette.hasFilters());
    m_filtersToggle->setLabel(m_palette.showFilters() ? QStringLiteral("Hide filters") : QStringLiteral("Show filters"));
    m_titleOnly->setOn(m_palette.titleOnly());
    const std::optional<NodeKind> kind = m_palette.kind();
    m_type->setOn(kind.has_value());
    // A pill's words are its name: set only when they change, as readers
    // hear every setting as a rename.
    QString typeSymbol = QStringLiteral("doc.text");
    QString typeText = QStringLiteral("Type");
    // An unset kind equals no entry, so the pill keeps the plain "Type" and the page symbol.
    for (const KindChoice& choice : kindTable)
        if (kind == choice.kind) {
            typeSymbol = QString::fromLatin1(choice.symbol);
            typeText = Palette::kindGroupLabel(choice.kind);
        }
    m_type->setSymbol(typeSymbol);
    if (m_type->text() != typeText) m_type->setText(typeText);
    bool anyFolder = false;
    for (const Node& node : m_palette.library().children(std::nullopt))
        if (node.kind == NodeKind::folder) anyFolder = true;
    // Without a folder at the top level the menu would offer nothing but "Anywhere", so the pill
    // is left out.
    m_in->setVisible(anyFolder);
    m_in->setOn(m_palette.within().has_value());
    const std::optional<Node> place = m_palette.library().node(m_palette.within());
    const QString inText = place ? place->title : QStringLiteral("In");
    if (m_in->text() != inText) m_in->setText(inText);
    for (PaletteControl* menu : {m_type, m_in})
        if (menu->accessibleName() != menu->text()) menu->setAccessibleName(menu->text());
    m_clear->setVisible(m_palette.hasFilters());
    // Compared with the last state so that a fade starts on a change and not on each refresh.
    if (filterRowShown() != m_filtersShown) {
        m_filtersShown = filterRowShown();
        if (m_filtersShown) {
            m_filtersFade->arrive();
        } else {
            // The row keeps its room until it has faded out.
            QPointer<PaletteSheet> self(this);
            m_filtersFade->leave([self] {
                if (!self) return;
                self->m_filters->hide();
                // With the row now hidden, place gives its room to the results and the preview.
                self->place();
            });
        }
    }
    double x = 15.4;
    for (PaletteControl* pill : {m_titleOnly, m_type, m_in, m_clear}) {
        // Asks isHidden and not isVisible: while the row itself is hidden none of its pills is
        // visible, yet they still have to be placed for when it comes.
        if (pill->isHidden()) continue;
        pill->setGeometry(static_cast<int>(x), 0, pill->sizeHint().width(), 31);
        // Pills are packed from the left with 4.4 between them: after a first one 100 wide at
        // 15.4, the next starts at 119.8, cut to 119.
        x += pill->sizeHint().width() + 4.4;
    }
    update();
}

// Shows the selected row in the pane. The card is made anew only when the key built from the row
// changes, so a new query on the same row is passed to the existing card.
void PaletteSheet::refreshPreview()
{
    // A hidden pane keeps what it showed while it fades out.
    if (!m_palette.showPreview()) return;
    const std::optional<Palette::Row> row = m_palette.selectedRow();
    // A literal hit's id is its item's: the same PDF found on another page,
    // or at another passage, is another preview (its picture, its snippet,
    // its "Found on" and where Return opens).
    const std::optional<int> page = row && row->node.kind == NodeKind::file ? row->page : std::nullopt;
    // Holds what the card is made from apart from the query. With no row the key is empty.
    const QString key = row ? QStringList{row->id, toText(row->node.kind), row->node.title,
                                          page ? QString::number(*page) : QString(), row->snippet.value_or(QString())}
                                  .join(u'\n')
                            : QString();
    if (key == m_previewKey && m_preview) {
        m_preview->setQuery(m_palette.shownQuery());
        return;
    }
    m_previewKey = key;
    // The old card goes before a new one is made, so the pane holds one at a time, and none when
    // no row is selected.
    delete m_preview.data();
    if (!row) return;
    m_preview = new PalettePreview(row->node, m_palette.shownQuery(), page, row->snippet, m_pane);
    // A change of selection does not run place, so the new card takes its rectangle from the
    // pane's present size: the margins of place, rounded to whole numbers.
    m_preview->setGeometry(QRect(4, 9, m_pane->width() - 13, m_pane->height() - 18));
    m_preview->show();
}

void PaletteSheet::focusField()
{
    // With this reason the line edit keeps its cursor and selection. A Tab reason would select all
    // the text, and the next letter typed would replace the query.
    m_field->setFocus(Qt::OtherFocusReason);
}

void PaletteSheet::place()
{
    const double w = width();
    const double h = height();
    // The magnifying glass that paintEvent draws at 22, its width of 17.6 and a gap; the two
    // places have to agree.
    const double fieldLeft = 22 + 17.6 + 13.2;
    const double togglesWidth = 35.2 * 2 + 13.2;
    m_field->setGeometry(QRectF(fieldLeft, (searchRow - 30) / 2, w - fieldLeft - togglesWidth - 13.2 - 13.2, 30)
                             .toAlignedRect());
    m_previewToggle->setGeometry(QRectF(w - 13.2 - togglesWidth, (searchRow - 35.2) / 2, 35.2, 35.2).toAlignedRect());
    m_filtersToggle->setGeometry(QRectF(w - 13.2 - 35.2, (searchRow - 35.2) / 2, 35.2, 35.2).toAlignedRect());
    double y = searchRow;
    // Asks the widget and not the palette, because a row that is fading out is not hidden yet and
    // keeps its room until then.
    if (!m_filters->isHidden()) {
        m_filters->setGeometry(QRectF(0, y, w, 31).toAlignedRect());
        y += filterRowHeight;
    }
    // A very low sheet would give a negative height, so the body stops at 0.
    const double bodyHeight = std::max(0.0, h - y - footerHeight);
    const double resultsWidth = m_palette.showPreview() ? std::max(0.0, w - paneWidth) : w;
    m_results->setGeometry(QRectF(0, y, resultsWidth, bodyHeight).toAlignedRect());
    m_pane->setGeometry(QRectF(resultsWidth, y, paneWidth, bodyHeight).toAlignedRect());
    if (m_preview) m_preview->setGeometry(QRectF(4.4, 8.8, paneWidth - 13.2, bodyHeight - 17.6).toAlignedRect());
    m_footer->setGeometry(QRectF(0, h - footerHeight, w, footerHeight).toAlignedRect());
}

void PaletteSheet::resizeEvent(QResizeEvent*)
{
    place();
}

void PaletteSheet::mouseMoveEvent(QMouseEvent* event)
{
    // The search row reads as the field it holds.
    setCursor(event->position().y() < searchRow ? Qt::IBeamCursor : Qt::ArrowCursor);
}

// Presses on a child that handles them do not arrive here, so this covers the magnifying glass and
// the gaps around the field.
void PaletteSheet::mousePressEvent(QMouseEvent* event)
{
    // The whole search row focuses the field.
    if (event->position().y() < searchRow) focusField();
}

// Gets the keys that the focused child leaves unhandled. Tab with Ctrl or Alt walks the controls,
// printable text goes to the field, and the rest takes Qt's usual way.
void PaletteSheet::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (mods & (Qt::ControlModifier | Qt::AltModifier))) {
        // Shift with Tab may arrive as Backtab or as Tab with the modifier; both go backwards.
        moveFocus(event->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        return;
    }
    // Typing on a toggle or a pill goes on into the search, as it would had
    // the keyboard stayed in the field.
    const QString typed = event->text();
    // The focus test also ends the round trip: a key that the field ignores comes up to the sheet
    // again, and by then the field has the focus, so it is not sent a second time.
    if (!m_field->hasFocus() && !typed.isEmpty() && typed.at(0).isPrint() &&
        !(mods & (Qt::ControlModifier | Qt::MetaModifier))) {
        focusField();
        QCoreApplication::sendEvent(m_field, event);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Collects the stops in order, from the field over the toggles and the shown pills to the offers
// of the empty state, and moves one step round the ring. The list is built at each call because
// pills and offers come and go.
void PaletteSheet::moveFocus(bool forward)
{
    QList<QWidget*> stops{m_field, m_previewToggle, m_filtersToggle};
    if (!m_filters->isHidden())
        for (PaletteControl* pill : {m_titleOnly, m_type, m_in, m_clear})
            if (!pill->isHidden()) stops.append(pill);
    for (PaletteControl* button : m_results->empty()->buttons())
        if (button->isVisible()) stops.append(button);
    stops.removeIf([](QWidget* stop) { return !stop->isVisible() || !stop->isEnabled(); });
    if (stops.isEmpty()) return;
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    const qsizetype n = stops.size();
    // The remainder of a negative number is negative in C++, hence the added n: from stop 0 of 5,
    // a step back gives -1, then 4. When the focus is on none of the stops, the walk begins at the
    // first or last one.
    const qsizetype next = at < 0 ? (forward ? 0 : n - 1) : ((at + (forward ? 1 : -1)) % n + n) % n;
    stops[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

// Draws the glass and the magnifying glass; the child widgets paint themselves on top. The glass
// is limited to the region asked for, less the part covered by the card.
void PaletteSheet::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The glass under the preview's opaque card is never seen: drawing it
    // there would be most of what the sheet draws when the results change.
    QRegion glass = event->region();
    // The card hides the glass only at rest: while the pane fades or scales, the glass behind it
    // is seen and has to be drawn.
    if (m_preview && m_preview->isVisible() && m_pane->isVisible() && !m_paneFade->moving() &&
        m_paneFade->opacity() >= 1 && m_paneFade->scale() == 1) {
        // A point in from each side: at a fractional scale the card's edge
        // pixels are only partly covered, and the glass shows through them.
        const QRect card = m_preview->opaqueRect().adjusted(1, 1, -1, -1);
        if (!card.isEmpty()) {
            // The pane clips its child, so the part of the card outside the pane covers nothing
            // and is cut away before it is taken off the glass.
            const QRect inPane = QRect(m_preview->mapTo(m_pane, card.topLeft()), card.size()) & m_pane->rect();
            glass -= QRect(m_pane->mapTo(this, inPane.topLeft()), inPane.size());
        }
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 30.8, 30.8);
    GlassBackground::paintKept(p, this, shape, QStringLiteral("palette sheet"), glass);
    Symbols::draw(p, QRectF(22, 0, 17.6, searchRow), QStringLiteral("magnifyingglass"), white(0.72), 17.6);
}

// Centred across, with its top at 12 % of the height. A window of 1400 by 900 with preview gives
// 1056 by 660 at (172, 108). In one of 1000 by 600 the width is held to 964.8 and the height to
// 600 - 72 - 44 = 484.
QRectF PaletteLayer::sheetFrame(QSizeF size, bool preview)
{
    const double W = size.width();
    const double H = size.height();
    const double top = 0.12 * H;
    const double height = std::min(H - 0.12 * H - 44, 660.0);
    const double width = std::min(W - 35.2, preview ? 1056.0 : 748.0);
    return {(W - width) / 2, top, width, height};
}

PaletteLayer::PaletteLayer(Palette& palette, QWidget* parent)
    : QWidget(parent)
    , m_palette(palette)
{
    setObjectName(QStringLiteral("PaletteLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    m_pop = new LayerPopView(this);
    connect(&palette, &Palette::isOpenChanged, this, &PaletteLayer::openChanged);
    connect(&palette, &Palette::showPreviewChanged, this, &PaletteLayer::widen);
    // The layer is no part of a layout, so it watches its parent for changes of size.
    if (parent) parent->installEventFilter(this);
    hide();
}

// On opening, the sheet is made if needed, shown, placed and then popped in, so that the motion
// starts from its final frame. On closing it stays mounted until pop has finished.
void PaletteLayer::openChanged()
{
    // Clicks go through to the window while the sheet pops out.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_palette.isOpen());
    if (m_palette.isOpen()) {
        // Still set while an earlier sheet pops out, so opening again at that moment brings the
        // same sheet back instead of making a second one.
        if (!m_mounted) {
            m_mounted = true;
            m_sheet = new PaletteSheet(m_palette);
        }
        show();
        // Into its own place among the window's layers, under the sheets
        // and menus that may already be up.
        WindowServices::raiseLayer(this);
        place();
        pop(true);
        if (m_sheet) {
            QPointer<PaletteSheet> sheet = m_sheet;
            // The field takes the keyboard, and the keys typed since the
            // shortcut, unless the palette closed meanwhile and gave the
            // keyboard back, or the keyboard already went on from the field
            // to a toggle or a pill.
            LateFocus::take(
                m_sheet->field(), [sheet](QWidget*) { if (sheet) sheet->focusField(); },
                [this, sheet] {
                    QWidget* now = QApplication::focusWidget();
                    return sheet && m_palette.isOpen() &&
                           !(now && now != sheet->field() && sheet->isAncestorOf(now));
                });
        }
        return;
    }
    // A close with nothing mounted has nothing to pop out.
    if (m_mounted) pop(false);
}

void PaletteLayer::pop(bool shown)
{
    QPointer<PaletteLayer> self(this);
    LayerPop pop;
    pop.shown = shown;
    pop.motion = LayerPopMotion::pop();
    pop.content = m_sheet;
    // Once popped out, the sheet goes unless the palette opened again.
    pop.gone = [self] {
        // The palette may have opened again while the sheet was going; dismantling now would take
        // away the sheet in use.
        if (!self || self->m_palette.isOpen()) return;
        self->m_mounted = false;
        self->m_pop->dismantle();
        self->hide();
    };
    m_pop->set(pop);
}

void PaletteLayer::widen()
{
    // The sheet widens and narrows with the preview over 0.15 s.
    const QRectF to = sheetFrame();
    // With no sheet up, or with reduced motion, the new frame is taken in one step.
    if (!m_mounted || reduceMotion()) {
        place();
        return;
    }
    auto* glide = new QVariantAnimation(this);
    // Starts from where the view is now and not from the frame of the other state, so the sheet
    // does not jump when it is not yet at rest.
    glide->setStartValue(QRectF(m_pop->geometry()));
    glide->setEndValue(to);
    glide->setDuration(150);
    glide->setEasingCurve(timingCurve(0.22, 1, 0.36, 1));
    connect(glide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_pop->setGeometry(v.toRectF().toAlignedRect());
        // Each step resizes the sheet, and its resizeEvent places the field, results and footer to
        // match.
        if (m_sheet) m_sheet->setGeometry(m_pop->rect());
    });
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

void PaletteLayer::place()
{
    // Setting the same geometry again sends no resize event, so the call from resizeEvent does not
    // go round in a circle.
    if (parentWidget()) setGeometry(parentWidget()->rect());
    m_pop->setGeometry(sheetFrame().toAlignedRect());
    if (m_sheet) m_sheet->setGeometry(m_pop->rect());
}

bool PaletteLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    // The event is only watched, so the parent still handles its own resize.
    return false;
}

void PaletteLayer::resizeEvent(QResizeEvent*)
{
    place();
}

// Closes on a press outside the sheet. The handler does not ignore the event, so Qt does not pass
// the press on to the parent widget.
void PaletteLayer::mousePressEvent(QMouseEvent* event)
{
    if (!sheetFrame().contains(event->position()) && m_palette.isOpen()) m_palette.close();
}

} // namespace corbelia
