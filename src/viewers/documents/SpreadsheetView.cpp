/*
 * Shows a workbook one page at a time through two background steps, opening the file and then
 * reading one sheet, with the page rebuilt from the members after each. load starts the first step
 * and, once the sheet names are known, goes through select or straight to readSheet for the
 * second. The workers touch only copied values and shared results; the members change in callbacks
 * on the application's thread, which first check that the view still exists and still wants that
 * result. rebuild turns the state into visible content, so the members must be set before it is
 * called.
 */
#include "viewers/documents/SpreadsheetView.h"

#include "viewers/documents/SheetPicker.h"

#include "interface/Fonts.h"
#include "library/Library.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/documents/SheetPick.h"
#include "viewers/documents/SheetTable.h"
#include "viewers/documents/ToolButtons.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

const QString secondary = QStringLiteral("color: #6E6E73;");

// Digits are grouped the English way whatever the system locale. Only exactly 1 drops the plural
// s: 1000 with plus gives "1,000+ rows", 0 gives "0 rows".
QString counted(qint64 n, const QString& noun, bool plus = false)
{
    const QString number = QLocale(QLocale::English).toString(n) + (plus ? QStringLiteral("+") : QString());
    return number + QLatin1Char(' ') + noun + (n == 1 ? QString() : QStringLiteral("s"));
}

QLabel* label(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(interFont(13.2, 400));
    l->setStyleSheet(secondary);
    return l;
}

} // namespace

// Rounds up: 100 rows make 1 page, 101 make (101 + 99) / 100 = 2. An empty sheet still has 1,
// which keeps the range 0 to pageCount - 1 valid for the clamp in showPage.
qint64 SpreadsheetView::pageCount(const SheetData& sheet)
{
    const qint64 rows = qint64(sheet.rows.size());
    return std::max<qint64>(1, (rows + SheetTable::pageRowCount - 1) / SheetTable::pageRowCount);
}

// The size comes from the sheet's totals but the page count from the rows actually held, so the
// two need not agree for a cut sheet. Pages count from 0 inside and from 1 in the text.
QString SpreadsheetView::footerText(const SheetData& sheet, qint64 page)
{
    QString text = counted(sheet.totalRows, QStringLiteral("row"), sheet.atLeast) + QStringLiteral(" · ") +
                   counted(sheet.totalColumns, QStringLiteral("column"));
    const qint64 pages = pageCount(sheet);
    if (pages >= 2)
        text += QStringLiteral(" · Page %1 of %2").arg(page + 1).arg(pages);
    return text;
}

QString SpreadsheetView::sheetCountText(qint64 count)
{
    // The 100 is written into the text, not taken from namesListed, so the two have to be changed
    // together.
    return count <= Workbook::namesListed ? counted(count, QStringLiteral("sheet")) : QStringLiteral("First 100 sheets");
}

SpreadsheetView::SpreadsheetView(const Inputs& inputs, QWidget* parent) : QWidget(parent), m_inputs(inputs)
{
    // A plain widget paints its palette's window colour only with auto fill on; setGround later
    // replaces the same colour role.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new QWidget(this);
    m_bar->setMinimumHeight(44);
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(13, 4, 13, 4);
    bar->setSpacing(4);
    bar->addWidget(label(QStringLiteral("Sheet"), m_bar));
    m_picker = new SheetPicker(m_bar);
    m_picker->choose = [this](const QString& name) { select(name, 0, true); };
    bar->addWidget(m_picker);
    bar->addStretch(1);
    m_count = label(QString(), m_bar);
    bar->addWidget(m_count);
    column->addWidget(m_bar);

    m_notice = label(QStringLiteral("Preview limited to the first 1,000 rows, 40 columns, and 2,000 characters per cell."), this);
    m_notice->setContentsMargins(13, 0, 13, 9);
    column->addWidget(m_notice);

    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(13, 0, 13, 0);
    column->addWidget(m_body, 1);

    m_foot = new QWidget(this);
    auto* foot = new QHBoxLayout(m_foot);
    foot->setContentsMargins(13, 4, 13, 4);
    foot->setSpacing(13);
    m_footText = label(QString(), m_foot);
    foot->addWidget(m_footText);
    foot->addStretch(1);
    // Both pager buttons read m_page at the click, not now, and showPage clamps a step past either
    // end.
    m_previous = new ToolIcon(QStringLiteral("chevron.left"), QStringLiteral("Previous page"), false, false, false,
                              12.5, QFont::Medium, [this] { showPage(m_page - 1); }, m_foot);
    m_next = new ToolIcon(QStringLiteral("chevron.right"), QStringLiteral("Next page"), false, false, false, 12.5,
                          QFont::Medium, [this] { showPage(m_page + 1); }, m_foot);
    // The icons' frames are narrower than their whole-pixel widgets, so this
    // gap between the widgets leaves 2.2 between the frames.
    auto* pager = new QHBoxLayout;
    pager->setSpacing(int(std::lround(ToolIcon::side + 2.2)) - m_previous->sizeHint().width());
    pager->addWidget(m_previous);
    pager->addWidget(m_next);
    foot->addLayout(pager);
    column->addWidget(m_foot);

    // The first rebuild puts up the opening or too-large message; load's answer can only arrive
    // later, through the event loop.
    rebuild();
    load();
}

void SpreadsheetView::setGround(const QColor& ground)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ground);
    setPalette(palette);
}

// Callbacks still queued hold their own share of m_alive, so they can read the flag after the view
// is gone and drop their result.
SpreadsheetView::~SpreadsheetView()
{
    *m_alive = false;
}

void SpreadsheetView::update(const QString& url, double version)
{
    // 17 significant digits tell any two different doubles apart, so even the smallest change of
    // version gives another key.
    if (url + QLatin1Char('#') + QString::number(version, 'g', 17) == m_key)
        return;
    m_inputs.url = url;
    m_inputs.version = version;
    load();
}

void SpreadsheetView::load()
{
    // Set before the size check, so that repeating the same path and version does nothing for a
    // too-large workbook as well.
    m_key = m_inputs.url + QLatin1Char('#') + QString::number(m_inputs.version, 'g', 17);
    if (m_inputs.byteSize > Workbook::largestWorkbook)
        return;
    // Copied here because the worker must not read members that the main thread may be changing.
    const QString key = m_key;
    const QString path = m_inputs.url;
    const bool shown = m_book.has_value();
    const QString active = m_active;
    const qint64 page = m_page;
    const std::shared_ptr<bool> alive = m_alive;
    const QPointer<SpreadsheetView> self(this);
    QThreadPool::globalInstance()->start([=] {
        // The closures are copied and their captures are const; shared pointers let every copy see
        // one result and let the callback move it out.
        auto book = std::make_shared<std::optional<Workbook::Opened>>();
        auto error = std::make_shared<QString>();
        try {
            *book = Workbook::open(path);
        } catch (const Library::SaveError& failure) {
            *error = failure.errorDescription().value_or(Workbook::damagedMessage());
        }
        QMetaObject::invokeMethod(qApp, [=] {
            // Another key means a newer load has started, and this older answer must not overwrite
            // it.
            if (!*alive || !self || self->m_key != key)
                return;
            if (!*book) {
                // A failed reload leaves the shown workbook in place.
                if (!shown)
                    self->m_failure = *error;
                self->rebuild();
                return;
            }
            self->m_failure.reset();
            self->m_book = std::move(**book);
            if (self->m_book->names.isEmpty()) {
                self->m_failure = QStringLiteral("This workbook has no sheets.");
                self->rebuild();
            } else if (!shown || !self->m_book->names.contains(active)) {
                // On a first opening, or when the active sheet is gone from the new version, start
                // over at the first sheet. Otherwise the read below runs without a reset, so the
                // old grid stays up until the new rows arrive.
                self->select(self->m_book->names.first(), 0, true);
            } else {
                self->m_active = active;
                self->readSheet(active, page, false);
            }
        });
    });
}

void SpreadsheetView::select(const QString& name, qint64 page, bool reset)
{
    if (!m_book)
        return;
    m_active = name;
    if (reset) {
        m_page = 0;
        m_sheet.reset();
    }
    // After a reset there is no sheet, so this shows the reading message while the worker runs.
    rebuild();
    readSheet(name, page, reset);
}

void SpreadsheetView::readSheet(const QString& name, qint64 page, bool reset)
{
    // A copy of the reader keeps the worker independent of m_book, which a reload may replace
    // meanwhile.
    const auto read = m_book->read;
    const std::shared_ptr<bool> alive = m_alive;
    const QPointer<SpreadsheetView> self(this);
    QThreadPool::globalInstance()->start([=] {
        auto sheet = std::make_shared<std::optional<SheetData>>(read(name));
        auto widths = std::make_shared<std::vector<double>>();
        qint64 shownPage = 0;
        if (*sheet) {
            const qint64 rows = qint64((*sheet)->rows.size());
            // The wanted page may no longer exist: 250 rows give a last page of 349 / 100 - 1 = 2,
            // so page 5 becomes 2. No rows would give -1, hence the lower bound of 0.
            const qint64 last = std::max<qint64>(0, (rows + SheetTable::pageRowCount - 1) / SheetTable::pageRowCount - 1);
            shownPage = std::min(reset ? 0 : page, last);
            *widths = SheetTable::naturalWidths(**sheet, shownPage);
        }
        QMetaObject::invokeMethod(qApp, [=] {
            if (!*alive || !self || self->m_active != name)
                return; // another sheet was chosen meanwhile
            if (!*sheet) {
                self->m_failure = QStringLiteral("This sheet couldn’t be read. Open the workbook in its app to see it.");
                self->rebuild();
                return;
            }
            // Widths, rows and page belong together, as the widths were measured for shownPage
            // alone; all three change before the rebuild that reads them.
            self->m_natural = std::move(*widths);
            self->m_sheet = std::move(**sheet);
            self->m_page = shownPage;
            if (SheetPick* pick = self->m_inputs.pick) {
                // A kept sheet keeps its picked cell; a new one starts clear.
                if (reset)
                    pick->reset(self->m_sheet->rows);
                else
                    pick->rows = self->m_sheet->rows;
            }
            self->rebuild();
        });
    });
}

void SpreadsheetView::showPage(qint64 page)
{
    if (!m_sheet)
        return;
    page = std::clamp<qint64>(page, 0, pageCount(*m_sheet) - 1);
    // Each page has its own natural widths, measured here on the calling thread from rows already
    // held, so turning a page reads nothing from the file.
    m_natural = SheetTable::naturalWidths(*m_sheet, page);
    m_page = page;
    if (m_inputs.pick)
        m_inputs.pick->setPicked(std::nullopt);
    rebuild();
}

QString SpreadsheetView::footer() const
{
    // Asks whether the footer would show if the view did, so the answer is right even before the
    // view is on screen.
    return m_foot->isVisibleTo(this) ? m_footText->text() : QString();
}

QString SpreadsheetView::notice() const
{
    return m_notice->isVisibleTo(this) ? m_notice->text() : QString();
}

void SpreadsheetView::rebuild()
{
    QLayout* body = m_body->layout();
    // A layout item does not own its widget, so both are deleted. The pager sits outside m_body,
    // so a click on it does not destroy the button that is still handling it.
    while (QLayoutItem* item = body->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The order of the cases matters: a too-large workbook is never opened, so without this case
    // first it would show the opening message forever. A failure likewise comes before the missing
    // book or sheet it may have caused.
    const bool tooLarge = m_inputs.byteSize > Workbook::largestWorkbook;
    QWidget* content = nullptr;
    bool foot = false;
    if (tooLarge) {
        content = new PreviewUnavailable(QStringLiteral("Too large to preview"),
                                         QStringLiteral("Workbooks up to 20 MB preview here. Open this one in its app; nothing about it changes."),
                                         m_inputs.url, {}, m_body);
    } else if (m_failure) {
        content = new PreviewUnavailable(QStringLiteral("Couldn’t preview this workbook"), *m_failure, m_inputs.url, {},
                                         m_body);
    } else if (!m_book) {
        content = new PreviewLoading(QStringLiteral("Opening workbook…"), m_body);
    } else if (!m_sheet) {
        content = new PreviewLoading(QStringLiteral("Reading sheet…"), m_body);
    } else if (m_sheet->rows.empty()) {
        content = new PreviewUnavailable(std::nullopt, QStringLiteral("This sheet is empty."), std::nullopt, {}, m_body);
        foot = true;
    } else {
        content = new SheetTable(*m_sheet, m_page, m_natural, m_inputs.pick, m_body);
        foot = true;
    }
    body->addWidget(content);
    // A child created under a visible parent starts hidden.
    content->show();
    const bool book = m_book && !tooLarge && !m_failure;
    m_bar->setVisible(book && m_book->sheetCount >= 2);
    if (book) {
        m_picker->setSheets(m_book->names, m_active);
        m_count->setText(sheetCountText(m_book->sheetCount));
    }
    // Bar, notice and footer all need a usable book, so a failure hides them even while an earlier
    // sheet is still held.
    m_notice->setVisible(book && m_sheet && m_sheet->truncated);
    m_foot->setVisible(book && foot);
    if (m_sheet) {
        m_footText->setText(footerText(*m_sheet, m_page));
        const qint64 pages = pageCount(*m_sheet);
        m_previous->setEnabled(m_page > 0);
        m_next->setEnabled(m_page + 1 < pages);
    }
    Q_EMIT changed();
}

} // namespace corbelia
