// The trash screen on a real library: its list, search and pages, clicks
// and keys, putting back with the toast, the detail card's previews and
// shadow, what assistive technologies read of a row, and deleting for good
// through the question's layer. Shots under build/shots.

#include "canvas/CanvasFixture.h"

#include "canvas/cards/TextHeads.h"
#include "chrome/ActionsPillShell.h"
#include "chrome/UpdateChip.h"
#include "interface/AnimationClock.h"
#include "interface/Buttons.h"
#include "interface/GlassField.h"
#include "interface/MenuCenter.h"
#include "interface/MenuEntry.h"
#include "interface/Motion.h"
#include "interface/PressStyle.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "pages/document/PageServices.h"
#include "panes/Panes.h"
#include "support/MiniPDF.h"
#include "support/TestSupport.h"
#include "trash/TrashChrome.h"
#include "trash/TrashDetail.h"
#include "trash/TrashForever.h"
#include "trash/TrashForeverLayer.h"
#include "trash/TrashPreviews.h"
#include "trash/TrashRow.h"
#include "trash/TrashScreen.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextEdit>
#include <QTextBlock>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace corbelia::test {
namespace {

class TrashScreenTest : public CanvasFixture {
protected:
    void SetUp() override
    {
        // Expected texts such as "Jan 11, 2024" and "1,234 items restored" depend on the locale,
        // so it is set here and not taken from the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Page excerpts are read as the application reads them.
        PageServices::registerWithLibrary();
        // The base class sets up the library and the model, so nothing above this line may use
        // them, and the screen and layer below can be built only after it.
        CanvasFixture::SetUp();
        model->setShowTrash(true);
        window.resize(1280, 860);
        screen = new TrashScreen(*library, *model, &window);
        screen->setGeometry(window.rect());
        // Built after the screen under the same parent, so it stacks above it: the question has to
        // cover the list. Both get the window's rectangle by hand because no layout manages them,
        // and neither follows a later resize of the window.
        layer = new TrashForeverLayer(*library, &window);
        layer->setGeometry(window.rect());
        window.show();
        // The toasts are shared by the whole process. Without the reset, latest() could still
        // return a toast that an earlier test raised.
        Toasts::shared().resetForTesting();
    }
    void TearDown() override
    {
        // The question and the animation clock are global too. An open question or a frozen clock
        // left behind by a failed assertion would reach into the next test, so both are put back
        // here and not at the end of the tests that use them.
        TrashForever::shared().dismiss();
        setAnimationClockOverride(std::nullopt);
        // The window owns both widgets as their parent, but it is a member and outlives this
        // method. They are deleted by hand so that they are gone before the base class's teardown,
        // since they were built on its library and model.
        delete layer;
        delete screen;
        CanvasFixture::TearDown();
    }

    // A file in the library's space folder, as an item.
    Node file(const QString& name, const QByteArray& bytes, const QString& mime,
              const std::optional<QString>& parent = std::nullopt)
    {
        const QString rel = QStringLiteral("My Space/") + name;
        QDir().mkpath(library->root() + QStringLiteral("/My Space"));
        // The bytes are written before the row is inserted, so the library never holds a node
        // whose file is not there yet. Tests that want an item without its file remove the file
        // afterwards.
        EXPECT_TRUE(writeFile(library->root() + u'/' + rel, bytes));
        const QString id = newNodeID();
        insertNode(id, parent, NodeKind::file, name, QStringLiteral("a") + id.left(6), rel);
        // insertNode takes no MIME type, so it is written with plain SQL, past the library. The
        // refresh has to follow before the node is looked up, or the returned copy would lack the
        // type that previews are chosen by.
        library->db()->run(QStringLiteral("UPDATE nodes SET mime = ? WHERE id = ?"), {mime, id});
        refresh();
        return *library->node(id);
    }
    void trash(const QStringList& ids, double at)
    {
        // Explicit moments make the order of the rows a matter of the test and not of the clock.
        // IDs passed in one call share one moment, so tests that need a certain order among items
        // call this once per item.
        QHash<QString, Date> moments;
        for (const QString& id : ids) moments.insert(id, Date{at});
        library->moveToTrash(ids, false, moments);
    }
    TrashRow* row(const QString& title) const
    {
        // Rows are matched by the stored title, not by the text shown: an item without a name is
        // found with "" although it reads "Corbelia". Hidden row widgets are skipped, so nullptr
        // means that no such row is on show. With equal titles the first one found wins.
        for (TrashRow* r : screen->findChildren<TrashRow*>())
            if (r->node().title == title && !r->isHidden()) return r;
        return nullptr;
    }
    void click(const QString& title, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        TrashRow* r = row(title);
        // A failed ASSERT leaves this helper and not the test that called it, so the test runs on
        // and its later checks fail as well. The first failure reported is the one to read.
        ASSERT_NE(r, nullptr) << title.toStdString();
        // Left of the middle, where the Restore button never stands.
        QTest::mouseClick(r, Qt::LeftButton, modifiers, QPoint(20, r->height() / 2));
        QCoreApplication::processEvents();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Keys go where a real key press would go, to the widget with the focus. The result
        // therefore depends on whether the search field has it, which several tests set on purpose
        // before they call this.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    }
    // A page whose stored document holds these blocks.
    Node page(const QString& title, const QJsonArray& content)
    {
        const Node made = add(NodeKind::page, {0, 0}, std::nullopt, title);
        const QString doc =
            QString::fromUtf8(QJsonDocument(QJsonObject{{"type", "doc"}, {"content", content}}).toJson());
        // The content is wrapped as a "doc" node and saved as JSON text through the library, the
        // same form the detail card's page preview is later built from.
        EXPECT_TRUE(library->savePage(made.id, doc));
        return made;
    }
    // Waits until the window shows `rgb` at `at` (a picture comes from the
    // picture store after a paint or two, and fades in).
    bool showsColour(QWidget* widget, QPoint at, QRgb rgb)
    {
        return waitUntil([&] {
            QCoreApplication::processEvents();
            // The comparison is exact apart from alpha, so a picture that is still fading in does
            // not match yet and the wait goes on. Events are handled first in each round, since
            // the picture arrives and repaints through them.
            return (widget->grab().toImage().pixel(at) & 0xFFFFFF) == (rgb & 0xFFFFFF);
        });
    }
    void shot(const QString& name)
    {
        // Time for the dialog's pop and the PDF's first page: the picture
        // is for a person to look at, nothing is measured from it.
        QTest::qWait(500);
        window.grab().save(shotPath(name));
    }

    QWidget window;
    // Both belong to the window but are deleted in TearDown, which is why they are plain pointers
    // and not members like the window.
    TrashScreen* screen = nullptr;
    TrashForeverLayer* layer = nullptr;
};

TEST_F(TrashScreenTest, EmptySearchesAndCounts)
{
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->rowTitles().isEmpty());
    // With no rows the counts line is blank; it does not say "0 deleted items". The same holds
    // further down when a search finds nothing.
    EXPECT_EQ(screen->countsText(), QString());
    EXPECT_FALSE(screen->findChild<QWidget*>("TrashEmpty")->isVisibleTo(screen));
    EXPECT_TRUE(screen->findChild<QWidget*>("TrashEmptyState")->isVisibleTo(screen));
    shot("trash-empty");

    const Node notes = add(NodeKind::page, {0, 0}, std::nullopt, "Meeting notes");
    const Node plans = add(NodeKind::folder, {0, 0}, std::nullopt, "Plans");
    const Node inside = add(NodeKind::page, {0, 0}, plans.id, "Plan inside");
    // The page goes to the trash before its folder and with a date of its own, yet the deleted
    // folder stands for it: two rows are listed and the counts say 2, not 3.
    trash({inside.id}, 100);
    trash({notes.id}, 300);
    trash({plans.id}, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->rowTitles(), QStringList({"Meeting notes", "Plans"}));
    EXPECT_EQ(screen->countsText(), "2 deleted items");
    // The counts stand 8.8 from "Empty Trash…"; rows follow each other
    // 45.1 + a 1-point divider apart.
    {
        QWidget* empty = screen->findChild<QWidget*>("TrashEmpty");
        QWidget* counts = screen->findChild<QWidget*>("TrashCounts");
        EXPECT_NEAR(counts->x() - (empty->x() + empty->width()), 8.8, 0.5);
        EXPECT_NEAR(row("Plans")->y() - row("Meeting notes")->y(), 46.1, 0.6);
    }

    QLineEdit* search = screen->searchField();
    // The spaces around the word are typed on purpose. The screen trims them before it filters, so
    // "  pla " applies as "pla", and a field holding nothing but spaces applies as an empty search
    // that lists everything.
    QTest::keyClicks(search, "  pla ");
    EXPECT_EQ(screen->applied(), "pla");
    EXPECT_EQ(screen->rowTitles(), QStringList({"Plans"}));
    EXPECT_EQ(screen->countsText(), "1 matching");
    search->setText("   ");
    EXPECT_EQ(screen->applied(), "");
    EXPECT_EQ(screen->rowTitles().size(), 2);
    search->setText("zebra");
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->countsText(), QString());
    EXPECT_TRUE(screen->findChild<QWidget*>("TrashEmpty")->isVisibleTo(screen)) << "the trash still holds items";
    shot("trash-no-match");
    search->setFocus();
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_EQ(search->text(), QString());

    // While an input method composes in the field, the list's keys wait.
    {
        // An event with preedit text and no commit leaves the field composing. Down then belongs
        // to the input method, so it must neither select a row nor move the focus.
        QInputMethodEvent composing(QStringLiteral("pl"), {});
        QApplication::sendEvent(search, &composing);
        key(Qt::Key_Down);
        EXPECT_TRUE(screen->selection().selected.isEmpty()) << "Down went to the list mid-composition";
        EXPECT_TRUE(search->hasFocus());
        // An event with neither preedit nor commit text ends the composition and leaves the field
        // empty. The same key now reaches the list and picks its first row.
        QInputMethodEvent committed;
        committed.setCommitString(QString());
        QApplication::sendEvent(search, &committed);
        key(Qt::Key_Down);
        EXPECT_EQ(screen->selection().selected, QSet<QString>({notes.id}));
        search->setFocus();
    }

    // The clear button comes with text; it is hit in its circle only, and
    // empties the field with the focus left in it.
    auto* clear = screen->findChild<QAbstractButton*>("TrashSearchClear");
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isVisible());
    QTest::keyClicks(search, "zebra");
    ASSERT_TRUE(clear->isVisible());
    EXPECT_EQ(clear->accessibleName(), "Clear the search");
    EXPECT_NEAR(clear->width(), 24.2, 0.5);
    ASSERT_NE(clear->findChild<PressStyle*>(), nullptr);
    // The focus is taken away first, so that finding it in the field at the end shows that the
    // clear button put it there.
    search->clearFocus();
    // The button is a square about 24 wide around a circle of radius 12. The point (1, 1) lies
    // about 15.7 from the centre, so it is in the widget but outside the part that reacts.
    QTest::mouseClick(clear, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(search->text(), "zebra") << "the corner lies outside the circle";
    QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
    EXPECT_EQ(search->text(), QString());
    EXPECT_TRUE(search->hasFocus());

    // The explanation's lines take 1.45 × 14.3 each, nothing more.
    auto* about = screen->findChild<QLabel*>("TrashAbout");
    ASSERT_NE(about, nullptr);
    // The number of lines depends on how the text wraps, so it is derived from the height: two
    // lines would be 41.47. Requiring the height to be close to a whole multiple shows that no
    // extra padding or leading was added; the tolerance covers rounding to whole pixels.
    const double lines = std::round(about->height() / 20.735);
    EXPECT_GE(lines, 2);
    EXPECT_NEAR(about->height(), lines * 20.735, 1.0) << about->height();
}

TEST_F(TrashScreenTest, PagesOfFifty)
{
    const QStringList ids = addMany(NodeKind::page, QList<QPointF>(51, QPointF(0, 0)));
    // The dates fall as the index grows, so "Card 0" at 1000 is the newest and "Card 50" at 950
    // the oldest. That makes "Card 50" the one row on the second page.
    for (qsizetype i = 0; i < ids.size(); ++i) trash({ids[i]}, 1000 - double(i));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->countsText(), "1–50 of 51 deleted items");
    EXPECT_EQ(screen->rowTitles().size(), 50);
    auto* next = screen->findChild<QAbstractButton*>("TrashNext");
    ASSERT_TRUE(next->isVisibleTo(screen));
    EXPECT_FALSE(screen->findChild<QWidget*>("TrashPrevious")->isVisibleTo(screen));
    next->click();
    EXPECT_EQ(screen->countsText(), "51–51 of 51 deleted items");
    EXPECT_EQ(screen->rowTitles(), QStringList({"Card 50"}));
    EXPECT_FALSE(next->isVisibleTo(screen));
    // Leaving the last page empty shows the page before it.
    library->deleteForGood({ids.last()});
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->countsText(), "50 deleted items");
    // The screen keeps two numbers. page() is what was last asked for and stays 1, while
    // currentPage() is what fits the items now: 50 items have one page, so it is 0.
    EXPECT_EQ(screen->page(), 1) << "the stored page is kept";
    EXPECT_EQ(screen->currentPage(), 0);
}

// Where a widget's ink starts and ends across, in its own picture: the
// columns holding a pixel darker than light grey.
std::pair<int, int> inkColumns(QWidget* widget, int from = 0)
{
    // Both stay -1 when no pixel is dark enough, so a blank widget gives equal results in two
    // calls. The counts and labels are therefore checked as text too before their columns are
    // compared.
    const QImage picture = widget->grab().toImage();
    int first = -1, last = -1;
    for (int x = from; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            if (qGray(picture.pixel(x, y)) < 200) {
                if (first < 0) first = x;
                last = x;
                // One dark pixel settles the column, so the rest of it need not be read. Columns
                // run from left to right, which makes the first hit the start and the latest hit
                // the end.
                break;
            }
    return {first, last};
}

// The digits of the counts and of the rows' dates take one width each: a
// count or a date whose digits change keeps its length, so the counts end
// and the dates, right-aligned, start where they did.
TEST_F(TrashScreenTest, CountsAndDatesHaveDigitsOfOneWidth)
{
    const QStringList ids = addMany(NodeKind::page, QList<QPointF>(11, QPointF(0, 0)));
    // Noon in local time, well away from midnight, so the date shown is the day asked for. The
    // rows format the same moment in local time again.
    const auto day = [](int d) { return double(QDateTime(QDate(2024, 1, d), QTime(12, 0)).toSecsSinceEpoch()); };
    // Jan 10 and Jan 11: a 0 where the other has a 1.
    for (qsizetype i = 0; i < ids.size(); ++i) trash({ids[i]}, day(i == 0 ? 11 : 10));
    QCoreApplication::processEvents();
    ASSERT_EQ(screen->countsText(), "11 deleted items");
    auto* counts = screen->findChild<QWidget*>("TrashCounts");
    ASSERT_NE(counts, nullptr);
    const int countsEnd = inkColumns(counts).second;
    std::vector<int> dateStarts;
    for (const QString& title : {QStringLiteral("Card 0"), QStringLiteral("Card 1")}) {
        TrashRow* r = row(title);
        ASSERT_NE(r, nullptr) << title.toStdString();
        // Scanning starts at the middle of the row so that the title on the left is not taken for
        // the date. The dates are right-aligned, so a narrower "1" would move the start of one of
        // the two.
        dateStarts.push_back(inkColumns(r, r->width() / 2).first);
    }
    EXPECT_EQ(row("Card 0")->label(), "Page · Jan 11, 2024");
    EXPECT_EQ(row("Card 1")->label(), "Page · Jan 10, 2024");
    EXPECT_EQ(dateStarts[0], dateStarts[1]);
    shot("trash-rows-digits");

    library->deleteForGood({ids.last()});
    QCoreApplication::processEvents();
    ASSERT_EQ(screen->countsText(), "10 deleted items");
    // The text went from "11" to "10", one digit changed and the length in characters the same, so
    // the last inked column has to be the very same one as before.
    EXPECT_EQ(inkColumns(counts).second, countsEnd);
}

TEST_F(TrashScreenTest, ClicksKeysAndPuttingBack)
{
    const Node a = add(NodeKind::page, {0, 0}, std::nullopt, "Alpha");
    const Node b = add(NodeKind::page, {0, 0}, std::nullopt, "Beta");
    // The nameless page checks the name shown in place of an empty title in the row, on its
    // Restore button and in the toast.
    const Node c = add(NodeKind::page, {0, 0}, std::nullopt, "");
    trash({a.id}, 300);
    trash({b.id}, 200);
    trash({c.id}, 100);
    QCoreApplication::processEvents();
    ASSERT_EQ(screen->rowTitles(), QStringList({"Alpha", "Beta", "Corbelia"}));

    // A key pressed while a pane divider is resized by keys only ends that.
    Panes::shared().beginDividerKeys(Panes::mainID, QStringLiteral("side"));
    // This Down is spent on ending the resize, so the selection stays empty. The next one is the
    // first that the list sees, and it picks the first row because nothing was selected.
    key(Qt::Key_Down);
    EXPECT_FALSE(Panes::shared().isKeyResizing());
    EXPECT_TRUE(screen->selection().selected.isEmpty());
    key(Qt::Key_Down);
    EXPECT_EQ(screen->selection().selected, QSet<QString>({a.id}));
    key(Qt::Key_Up);
    EXPECT_EQ(screen->selection().selected, QSet<QString>({a.id})) << "the first row stays";
    click("Beta", Qt::ShiftModifier);
    EXPECT_EQ(screen->selection().selected, QSet<QString>({a.id, b.id}));
    EXPECT_EQ(screen->detail()->bodyKind(), "several");
    shot("trash-several");
    // The detail card casts its shadow on the paper below it.
    {
        QWidget* card = screen->detail();
        const QImage seen = window.grab().toImage();
        // Three pixels below the card's lower edge, at its middle: outside the card but within its
        // shadow. The bare-paper pixel is taken at the same height near the window's left edge, so
        // the two differ by the shadow alone.
        const QPoint below = card->mapTo(&window, QPoint(card->width() / 2, card->height() + 3));
        ASSERT_LT(below.y(), seen.height());
        EXPECT_EQ(qGray(seen.pixel(10, below.y())), 247) << "bare paper away from the card";
        EXPECT_LT(qGray(seen.pixel(below)), 240) << "no shadow under the card";
        // A selected first row keeps the list's rounded corner.
        const QPoint corner = row("Alpha")->mapTo(&window, QPoint(1, 1));
        EXPECT_EQ(seen.pixel(corner) & 0xFFFFFF, 0xF7F7F7u) << "the row's fill covers the corner";
    }

    // A right-click on an unselected row selects it alone; the menu counts
    // what it acts on.
    click("Alpha");
    // Two rows are selected before the right-click on a third, so the check that follows shows
    // that both are dropped. After Ctrl+A the right-clicked row is part of the selection, which is
    // then kept and counted in the menu's titles.
    click("Beta", Qt::ControlModifier);
    TrashRow* gamma = row("");
    ASSERT_NE(gamma, nullptr);
    QTest::mouseClick(gamma, Qt::RightButton, {}, QPoint(40, 10));
    ASSERT_TRUE(MenuCenter::shared().current());
    EXPECT_EQ(MenuCenter::shared().current()->id, "trash-row:" + c.id);
    EXPECT_EQ(screen->selection().selected, QSet<QString>({c.id}));
    MenuCenter::shared().close();
    click("Alpha");
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(screen->selection().selected.size(), 3);
    QTest::mouseClick(row("Alpha"), Qt::RightButton, {}, QPoint(40, 10));
    ASSERT_TRUE(MenuCenter::shared().current());
    QStringList titles;
    for (const MenuEntry& entry : MenuCenter::shared().current()->entries)
        if (entry.kind == MenuEntry::Kind::item) titles.push_back(entry.item.title);
    EXPECT_EQ(titles, QStringList({"Restore 3 items", "Delete 3 items forever…"}));
    MenuCenter::shared().close();
    click("Alpha");
    // The menu checks left other selections behind, so the range from Alpha to Beta is made again
    // before Return acts on it.
    click("Beta", Qt::ShiftModifier);

    // Return puts both back, and the row after them takes the selection.
    key(Qt::Key_Return);
    EXPECT_FALSE(library->node(a.id)->deletedAt);
    EXPECT_FALSE(library->node(b.id)->deletedAt);
    ASSERT_NE(Toasts::shared().latest(), nullptr);
    EXPECT_EQ(Toasts::shared().latest()->title, "2 items restored");
    // The neighbour is the row after the last one that left, here the nameless page. Keeping a row
    // selected lets the keyboard go on from there.
    EXPECT_EQ(screen->selection().selected, QSet<QString>({c.id}));
    EXPECT_EQ(screen->rowTitles(), QStringList({"Corbelia"}));

    // A row's own Restore button, and the toast naming a nameless item.
    TrashRow* nameless = row("");
    ASSERT_NE(nameless, nullptr);
    EXPECT_EQ(nameless->restoreButton()->accessibleName(), "Restore Corbelia");
    nameless->restoreButton()->click();
    EXPECT_EQ(Toasts::shared().latest()->title, "“Corbelia” restored");
    ASSERT_TRUE(Toasts::shared().latest()->action);
    EXPECT_EQ(Toasts::shared().latest()->action->label, "Show");

    // Escape in the search field only empties it; outside it closes the trash.
    screen->searchField()->setFocus();
    key(Qt::Key_Escape);
    EXPECT_TRUE(model->showTrash());
    screen->searchField()->clearFocus();
    key(Qt::Key_Escape);
    EXPECT_FALSE(model->showTrash());
    // The trash is opened again so that its closing below can be put down to the toast's action.
    // The action in question is that of the latest toast, the one for the nameless page.
    model->setShowTrash(true);

    // "Show" opens the item's canvas with it selected, the trash closed.
    Toasts::shared().latest()->action->run();
    EXPECT_FALSE(model->showTrash());
    EXPECT_EQ(model->selection(), QSet<QString>({c.id}));

    // The row's Restore face shrinks while held and puts back when let go.
    model->setShowTrash(true);
    QCoreApplication::processEvents();
    library->moveToTrash({b.id}, false, {});
    QCoreApplication::processEvents();
    TrashRow* beta = row("Beta");
    ASSERT_NE(beta, nullptr);
    auto* press = beta->restoreButton()->findChild<PressStyle*>();
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->target(), 1.0);
    // Press and release are sent apart, since a whole click would leave no moment to look at the
    // held state. The item is restored on the release, not on the press.
    QTest::mousePress(beta->restoreButton(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(press->target(), PressStyle::pressedScale);
    QTest::mouseRelease(beta->restoreButton(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_FALSE(library->node(b.id)->deletedAt);

    EXPECT_EQ(TrashScreen::restoredTitle({a}, {a.id}), "“Alpha” restored");
    // The number comes from the IDs, not from the nodes, which are empty here. The toast groups
    // its digits as "1,234", while the menu title below writes a plain "1234".
    EXPECT_EQ(TrashScreen::restoredTitle({}, QStringList(1234, a.id)), "1,234 items restored");
    EXPECT_EQ(TrashScreen::restoreMenuTitle(1), "Restore");
    EXPECT_EQ(TrashScreen::restoreMenuTitle(3), "Restore 3 items");
    EXPECT_EQ(TrashScreen::foreverMenuTitle(1), "Delete forever…");
    EXPECT_EQ(TrashScreen::foreverMenuTitle(1234), "Delete 1234 items forever…");
}

TEST_F(TrashScreenTest, PreviewsOfWhatADeletedItemHolds)
{
    const Node folder = add(NodeKind::folder, {0, 0}, std::nullopt, "Reports");
    file("q1.txt", "inside", "text/plain", folder.id);
    QByteArray thirty;
    for (int i = 0; i < 30; ++i) thirty += "\tline " + QByteArray::number(i) + "\r\n";
    const Node text = file("notes.txt", thirty, "text/plain");
    MiniPDF pdf;
    pdf.pages.push_back({.lines = {"Quarterly report"}});
    const Node report = file("report.pdf", pdf.bytes(), "application/pdf");
    const Node picture = file("sky.png", pngOf(64, 48, 0x3366CC), "image/png");
    const Node odd = file("data.bin", "\x01\x02", "application/octet-stream");
    // Neither the bytes nor the type of this file give a picture. Its preview comes from the image
    // written below at the place the library names for its thumbnail; data.bin has the same type
    // but no such image and falls back to the glyph.
    const Node deck = file("deck.key", "not a picture", "application/octet-stream");
    // The phrase has 21 characters, so five of them make one line of 105 before "end", long enough
    // to wrap in a card 420 wide.
    const Node wide = file("wide.txt", QByteArray("a long line of words ").repeated(5) + "end\n", "text/plain");
    const QString thumb = library->thumbURL(deck.id);
    QDir().mkpath(QFileInfo(thumb).path());
    ASSERT_TRUE(writeFile(thumb, pngOf(80, 40, 0xCC3333)));
    for (const Node& n : {folder, text, report, picture, odd, deck, wide}) trash({n.id}, 100);
    QCoreApplication::processEvents();

    struct Case {
        QString title;
        QString body;
    };
    for (const Case& c : std::vector<Case>{{"Reports", "folder"},
                                           {"notes.txt", "text"},
                                           {"report.pdf", "pdf"},
                                           {"sky.png", "picture"},
                                           {"deck.key", "thumbnail"},
                                           {"data.bin", "glyph"}}) {
        click(c.title);
        EXPECT_EQ(screen->detail()->bodyKind(), c.body) << c.title.toStdString();
        if (c.title == "Reports") {
            EXPECT_TRUE(screen->detail()->texts().contains("q1.txt"));
        }
        if (c.title == "notes.txt") {
            // The text loads in the background, so the test waits for the last line that should
            // show. Waiting for an earlier line would prove nothing about where the preview stops.
            ASSERT_TRUE(waitUntil([&] {
                QCoreApplication::processEvents();
                return screen->detail()->texts().join('\n').contains("line 17");
            }));
            const QString shown = screen->detail()->texts().join('\n');
            EXPECT_FALSE(shown.contains("line 18"));
            EXPECT_FALSE(shown.contains('\r'));
            EXPECT_TRUE(shown.contains("  line 0"));
            EXPECT_EQ(screen->detail()->findChild<QLabel*>("TrashDetailSubtitle")->text(),
                      "File · deleted " + TrashRow::shortDate(std::optional<Date>(Date{100})));
        }
        if (c.body == "picture" || c.body == "thumbnail") {
            // Drawn from the picture store, fitted in the card's body.
            auto* drawn = screen->detail()->findChild<TrashPicture*>();
            ASSERT_NE(drawn, nullptr);
            ASSERT_TRUE(waitUntil([&] {
                QCoreApplication::processEvents();
                // The rectangle is empty until the picture's size is known. It gives the point to
                // sample, since a fitted picture need not fill the body and other points may show
                // the card behind it.
                return drawn->pictureRect().has_value();
            }));
            const QPoint middle = drawn->pictureRect()->center().toPoint();
            EXPECT_TRUE(showsColour(drawn, middle, c.body == "picture" ? 0x3366CC : 0xCC3333))
                << c.title.toStdString();
            EXPECT_TRUE(drawn->drawn());
        }
        shot("trash-" + c.body);
    }
    // A line longer than the card wraps at its width, inside 30.8 at the
    // sides and 26.4 above.
    click("wide.txt");
    auto* body = screen->detail()->findChild<QTextEdit*>("TrashTextBody");
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return body->toPlainText().contains("words end");
    }));
    // The card is narrowed to a known width and the layout allowed to run before it is measured.
    // More than one laid-out line and no horizontal scrolling range together mean that the text
    // wrapped and does not run out of sight.
    screen->detail()->resize(420, screen->detail()->height());
    QCoreApplication::processEvents();
    EXPECT_GT(body->document()->firstBlock().layout()->lineCount(), 1);
    EXPECT_EQ(body->horizontalScrollBar()->maximum(), 0);
    const QImage drawn = body->viewport()->grab().toImage();
    // The smallest rectangle around the dark pixels, found by joining them one at a time; it stays
    // empty if nothing was drawn. The margins are measured on what is visible, so the left side
    // allows 2.5 for the shape of the first letter.
    std::optional<QRect> ink;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (qGray(drawn.pixel(x, y)) < 160) ink = ink ? ink->united(QRect(x, y, 1, 1)) : QRect(x, y, 1, 1);
    ASSERT_TRUE(ink);
    EXPECT_NEAR(ink->left(), 30.8, 2.5);
    EXPECT_GE(ink->top(), 26);
    EXPECT_LE(ink->right(), drawn.width() - 30.8);
    EXPECT_GT(ink->right(), drawn.width() / 2) << "the lines fill the width";
    shot("trash-text-wrapped");

    // A narrow card shows "Delete forever" as the trash icon alone.
    auto* forever = screen->detail()->findChild<GlassSecondaryButton*>("TrashDetailForever");
    ASSERT_NE(forever, nullptr);
    // The widths 439 and 441 stand on either side of the switch. The second resize shows that the
    // words return when there is room again and the icon is taken off.
    screen->detail()->resize(439, screen->detail()->height());
    EXPECT_EQ(forever->icon(), "trash");
    screen->detail()->resize(441, screen->detail()->height());
    EXPECT_EQ(forever->icon(), "");

    // The file's stored original gone: the card says so.
    QFile::remove(*library->url(*library->node(odd.id)));
    click("notes.txt");
    click("data.bin");
    // The item is still in the library; it is just its file on disk that was removed. The body
    // must then differ from "glyph", which stands for a file that exists but has no preview.
    EXPECT_EQ(screen->detail()->bodyKind(), "missing");
    EXPECT_TRUE(screen->detail()->texts().contains("This file has no stored original."));
}

TEST_F(TrashScreenTest, PagePreviewsShowLinesPicturesChipsAndTheFade)
{
    const QString picture = "data:image/png;base64," + QString::fromLatin1(pngOf(200, 100, 0x3366CC).toBase64());
    // An empty text adds no content at all, which is how a blank paragraph is stored, and the
    // attributes are left out when there are none.
    auto words = [](const QString& type, const QString& text, QJsonObject attrs = {}) {
        QJsonObject node{{"type", type}};
        if (!text.isEmpty()) node.insert("content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}});
        if (!attrs.isEmpty()) node.insert("attrs", attrs);
        return node;
    };
    auto image = [](const QString& src) { return QJsonObject{{"type", "image"}, {"attrs", QJsonObject{{"src", src}}}}; };
    auto paragraphs = [&](int filled, int blank) {
        // Every third line from the second is blank while blanks are left.
        QJsonArray out;
        const int total = filled + blank;
        // With paragraphs(9, 5) there are 14 blocks, and i = 1, 4, 7, 10 and 13 come out blank
        // because i / 3 runs from 0 to 4, below 5. With no blanks asked for, i / 3 < 0 is false
        // throughout and each line has text.
        for (int i = 0; i < total; ++i)
            out.append(words("paragraph", i % 3 == 1 && i / 3 < blank ? QString() : "Line " + QString::number(i)));
        return out;
    };
    auto texts = [](int count) {
        QStringList out;
        for (int i = 0; i < count; ++i) out.push_back("Line " + QString::number(i));
        return out;
    };
    QStringList fourteenShown;
    // The same rule as in paragraphs(9, 5), negated: blank paragraphs give no row, so nine of the
    // fourteen blocks are expected.
    for (int i = 0; i < 14; ++i)
        if (!(i % 3 == 1 && i / 3 < 5)) fourteenShown.push_back("Line " + QString::number(i));

    struct Case {
        QString title;
        QJsonArray content;
        QStringList rows;
        bool fade;
    };
    // "Fourteen" shows nine rows yet fades, while "Thirteen" shows thirteen and does not, so blank
    // blocks count towards the limit. A picture that cannot be decoded becomes the word "Picture",
    // and a rule on its own counts as an empty page.
    const std::vector<Case> cases{
        {"Garden", {words("heading", "Plans", {{"level", 1}}), image(picture), words("paragraph", "Tomatoes")},
         {"Plans", "[picture]", "Tomatoes"}, false},
        {"Two pictures", {image(picture), image("data:image/png;base64,AAAA")}, {"[picture]", "Picture"}, false},
        {"Rule", {QJsonObject{{"type", "horizontalRule"}}}, {"This page is empty."}, false},
        {"Embed", {QJsonObject{{"type", "embed"}}}, {"Embedded item"}, false},
        {"Fourteen", paragraphs(9, 5), fourteenShown, true},
        {"Thirteen", paragraphs(13, 0), texts(13), false},
    };
    double at = 10;
    for (const Case& c : cases) trash({page(c.title, c.content).id}, ++at);
    QCoreApplication::processEvents();
    for (const Case& c : cases) {
        click(c.title);
        ASSERT_EQ(screen->detail()->bodyKind(), "page");
        auto* body = screen->detail()->findChild<TrashPageBody*>();
        ASSERT_NE(body, nullptr);
        const bool settled = waitUntil([&] {
            QCoreApplication::processEvents();
            // Pictures are decoded after the card opens, so the rows may change for a moment. The
            // test waits for the final list and, if it never comes, prints the rows it saw last.
            return body->rows() == c.rows;
        });
        EXPECT_TRUE(settled) << c.title.toStdString() << ": " << body->rows().join(" | ").toStdString();
        const QWidget* fade = body->findChild<QWidget*>(QStringLiteral("BottomFade"));
        ASSERT_TRUE(fade);
        // Checked after the rows have settled, because whether the fade shows follows from the
        // page's content. isVisibleTo asks about the fade itself and not about whether the window
        // is on screen.
        EXPECT_EQ(fade->isVisibleTo(body), c.fade) << c.title.toStdString();
        if (c.title == "Garden") shot("trash-page-picture");
        if (c.title == "Fourteen") shot("trash-page-fade");
    }
}

TEST_F(TrashScreenTest, ARowIsOneSelectableListItemToAssistiveTechnologies)
{
    const Node a = add(NodeKind::page, {0, 0}, std::nullopt, "Alpha");
    const Node b = add(NodeKind::folder, {0, 0}, std::nullopt, "");
    trash({a.id}, 300);
    trash({b.id}, 200);
    QCoreApplication::processEvents();
    struct Case {
        QString title;
        QString id;
        QString name;
        QString restore;
    };
    for (const Case& c : std::vector<Case>{
             {"Alpha", a.id, "Alpha, Page · " + TrashRow::shortDate(std::optional<Date>(Date{300})), "Restore Alpha"},
             {"", b.id, "Corbelia, Folder · " + TrashRow::shortDate(std::optional<Date>(Date{200})),
              "Restore Corbelia"}}) {
        TrashRow* r = row(c.title);
        ASSERT_NE(r, nullptr);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(r);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::ListItem);
        EXPECT_EQ(element->text(QAccessible::Name), c.name);
        EXPECT_TRUE(element->state().selectable);
        // For the second row this also shows that the state is the row's own: the first row is
        // still selected at this moment.
        EXPECT_FALSE(element->state().selected);
        ASSERT_NE(element->actionInterface(), nullptr);
        // The press action takes the path of a plain click: it replaces the selection, which is
        // why "Alpha" reads as unselected once the second row has been pressed.
        element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCoreApplication::processEvents();
        EXPECT_EQ(screen->selection().selected, QSet<QString>({c.id})) << "pressing the row picks it";
        EXPECT_TRUE(element->state().selected);
        // The Restore button drawn over the row is an element of its own.
        QAccessibleInterface* restore = QAccessible::queryAccessibleInterface(r->restoreButton());
        ASSERT_NE(restore, nullptr);
        EXPECT_EQ(restore->text(QAccessible::Name), c.restore);
        // The button is reported as a child of its row, so a screen reader meets it inside the
        // item it restores.
        EXPECT_EQ(restore->parent()->object(), r);
    }
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(row("Alpha"))->state().selected);
}

TEST_F(TrashScreenTest, TheTopRowEndsInTheWindowsActionsPillWithItsUpdateChip)
{
    test::StandInSurfaces surfaces;
    test::StandInUpdates updates{surfaces};
    // The guards provide the surfaces and the updater for the length of this test. The chrome has
    // to be made after them, as it finds the updater when it is built, and deleted at the end of
    // the test before they go.
    ScopedProvider<CanvasSurfaces> surfacesGuard(&surfaces);
    ScopedProvider<ChromeUpdates> updatesGuard(&updates);
    // A chrome made while the updater is known, over the screen's own.
    auto* chrome = new TrashChrome(*model, &window);
    chrome->setGeometry(0, 0, window.width(), chrome->height());
    chrome->show();
    QCoreApplication::processEvents();
    auto* actions = chrome->findChild<ActionsPillShell*>("TrashActions");
    ASSERT_NE(actions, nullptr);
    UpdateChip& chip = actions->updateChip();
    // The pill's place and the room left without the chip are noted first. The test ends by asking
    // for exactly this geometry again once the update is withdrawn.
    const QRect alone = actions->geometry();
    const double roomAlone = chrome->fitted().spaceRoom;
    EXPECT_TRUE(chip.isHidden());

    updates.isReady = true;
    updates.changed();
    QCoreApplication::processEvents();
    ASSERT_FALSE(chip.isHidden());
    EXPECT_EQ(actions->geometry().right(), alone.right()) << "the pill keeps the trailing end";
    // QRect's right() is the last pixel inside, so adding 1 gives the chip's true end. The gap of
    // 8.8 comes to 9 in whole pixels.
    EXPECT_EQ(chip.geometry().right() + 1, actions->pill().geometry().left() - 9) << "8.8 before the glass pill";
    EXPECT_EQ(chip.geometry().center().y(), actions->pill().geometry().center().y());
    EXPECT_NEAR(roomAlone - chrome->fitted().spaceRoom, chip.width() + 9, 1) << "the space pill makes room for it";
    shot("trash-update-chip");
    chip.button().click();
    EXPECT_EQ(updates.raised, 1);

    updates.isReady = false;
    updates.changed();
    QCoreApplication::processEvents();
    EXPECT_TRUE(chip.isHidden());
    EXPECT_EQ(actions->geometry(), alone);
    delete chrome;
}

TEST_F(TrashScreenTest, TheChromeShowsTheButtonsThatFitAndTheyLeaveTheTrash)
{
    auto* chrome = screen->findChild<TrashChrome*>();
    ASSERT_NE(chrome, nullptr);
    QCoreApplication::processEvents();
    QWidget* home = chrome->findChild<QWidget*>("TrashHome");
    QWidget* back = chrome->findChild<QWidget*>("TrashBack");
    ASSERT_NE(home, nullptr);
    ASSERT_NE(back, nullptr);
    // The widths of the two pills depend on fonts, so they are measured and added to each case's
    // width. What is left is then the same on any machine: 268 - 154.4 = 113.6, just short of the
    // 114.4 that Back wants.
    const int actions = chrome->findChild<ActionsPillShell*>("TrashActions")->sizeHint().width();
    const int label = chrome->findChild<QWidget*>("TrashTitle")->sizeHint().width();
    ASSERT_GT(actions, 0);
    ASSERT_GT(label, 0);
    // The room is the width less 106 + 13.2 + 35.2 and the two pills: Back
    // wants 114.4 of it, Home 237.6. Whole widths land 0.4 either side.
    struct Case {
        int width; // beyond the two pills
        bool back, home;
    };
    const std::vector<Case> cases = {
        {268, false, false}, // room 113.6
        {269, true, false},  // 114.6
        {391, true, false},  // 236.6
        {393, true, true},   // 238.6
        {900, true, true},
    };
    for (const Case& c : cases) {
        // The height is kept and the width alone changes, from narrow to wide, so Back appears
        // first and Home joins it later.
        chrome->setGeometry(0, 0, c.width + actions + label, chrome->height());
        QCoreApplication::processEvents();
        EXPECT_EQ(back->isVisible(), c.back) << c.width;
        EXPECT_EQ(home->isVisible(), c.home) << c.width;
        if (c.back) {
            EXPECT_LT(back->geometry().right(), chrome->findChild<QWidget*>("TrashTitle")->x()) << c.width;
        }
    }
    chrome->setGeometry(0, 0, window.width(), chrome->height());
    QCoreApplication::processEvents();
    window.grab().save(shotPath("trash-chrome"));

    // Back asks the history first; with nowhere to go it closes the trash.
    struct Press {
        const char* button;
        bool historyWent; // what the history's back answers
        bool trashStays;
    };
    int asked = 0;
    for (const Press& p : std::vector<Press>{{"TrashBack", true, true}, {"TrashBack", false, false},
                                             {"TrashHome", false, false}}) {
        // Copied into the hook by value, so each press answers with its own case's result, while
        // the counter is shared by reference and adds up over the three presses.
        bool went = p.historyWent;
        screen->setHooks({.keysHeldElsewhere = {}, .goBack = [&asked, went] {
                              ++asked;
                              return went;
                          }});
        // A press that closes the trash would leave the next one without visible buttons, so the
        // trash is opened again before each press.
        model->setShowTrash(true);
        QCoreApplication::processEvents();
        auto* button = chrome->findChild<QWidget*>(p.button);
        ASSERT_TRUE(button->isVisible()) << p.button;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        EXPECT_EQ(model->showTrash(), p.trashStays) << p.button << " " << p.historyWent;
    }
    EXPECT_EQ(asked, 2) << "Home goes to the top level without the history";
}

TEST_F(TrashScreenTest, APreviewThatLandsAfterTheSelectionMovedOnIsDropped)
{
    // The slow file's head is held in the loader until the test lets it go.
    QSemaphore held;
    TextHeads::setColourer([&held](const QString&, const QString& name, const QString&) {
        if (name == "slow.txt") held.acquire();
        return QList<QTextLayout::FormatRange>{};
    });
    struct Release {
        QSemaphore& held;
        // Runs on an early return from a failed ASSERT as well. The order counts: let the loader
        // go, wait until it is done, and only then take the colourer away, because it refers to
        // the semaphore. The semaphore is declared earlier and so outlives this object.
        ~Release()
        {
            held.release(8);
            TextHeads::waitForLoads();
            QCoreApplication::processEvents();
            TextHeads::setColourer(nullptr);
        }
    } release{held};
    const Node slow = file("slow.txt", "the slow head", "text/plain");
    const Node quick = file("quick.txt", "the quick head", "text/plain");
    trash({slow.id}, 200);
    trash({quick.id}, 100);
    QCoreApplication::processEvents();

    click("slow.txt");
    // The selection moves on while the first load is still blocked. The test goes on once the
    // second text is on the card, so anything that arrives afterwards is late by design.
    click("quick.txt");
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return screen->detail()->texts().join('\n').contains("the quick head");
    }));
    // The held load now finishes and its result is delivered through the event loop, where it must
    // be ignored. The events are handled twice so that work queued during the first round also
    // gets its turn before the card is read.
    held.release();
    TextHeads::waitForLoads();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QString shown = screen->detail()->texts().join('\n');
    EXPECT_TRUE(shown.contains("the quick head"));
    EXPECT_FALSE(shown.contains("the slow head")) << "the late load took over the card";
    EXPECT_EQ(screen->detail()->bodyKind(), "text");
}

TEST_F(TrashScreenTest, DeletingForGoodNeverFollowsALinkOutOfTheDataFolder)
{
    const Node victim = file("victim.txt", "kept", "text/plain");
    trash({victim.id}, 100);
    QCoreApplication::processEvents();
    // Folders of the data folder swapped for links to a folder outside,
    // which holds what the item's places there are named.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString data = library->dataDir();
    // The four places in the data folder that carry the item's ID. Each gets a file of the same
    // name in the outside folder, so a deletion that went through a link would find something to
    // remove there.
    const QStringList names = {"Trash/" + victim.id, "thumbs/" + victim.id + ".jpg", "versions/" + victim.id,
                               "shots/" + victim.id + ".jpg"};
    for (const QString& name : names) {
        const QString folder = name.section(u'/', 0, 0);
        const QString target = outside.path() + u'/' + folder;
        // A folder the library has already made is moved aside, because a link cannot be created
        // under a name that is in use.
        if (QFileInfo::exists(data + u'/' + folder)) {
            ASSERT_TRUE(QDir(data).rename(folder, folder + ".moved")) << folder.toStdString();
        }
        // The target folder has to exist before the file is written into it, and the link comes
        // last, under the name the library will use.
        ASSERT_TRUE(QDir().mkpath(target));
        ASSERT_TRUE(writeFile(outside.path() + u'/' + name, "outside"));
        ASSERT_TRUE(QFile::link(target, data + u'/' + folder)) << folder.toStdString();
    }

    click("victim.txt");
    key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_TRUE(TrashForever::shared().asking());
    QTest::mouseClick(layer->findChild<QAbstractButton*>("TrashForeverDelete"), Qt::LeftButton);
    EXPECT_FALSE(library->node(victim.id));
    // Files are removed on the library's worker pool after the record has gone. Without this wait
    // the checks below could pass because the removal had not run yet.
    library->work().pool().waitForDone();
    for (const QString& name : names)
        EXPECT_TRUE(QFileInfo::exists(outside.path() + u'/' + name)) << name.toStdString() << " was unlinked";
}

// The rows as a person clicks them: the keys held come with the click.
class TrashRowTest : public TrashScreenTest {};

TEST_F(TrashRowTest, ClicksPickWithTheKeysHeldDuringThem)
{
    const Node a = add(NodeKind::page, {0, 0}, std::nullopt, "Alpha");
    const Node b = add(NodeKind::page, {0, 0}, std::nullopt, "Beta");
    const Node c = add(NodeKind::page, {0, 0}, std::nullopt, "Charlie");
    const Node d = add(NodeKind::page, {0, 0}, std::nullopt, "Delta");
    trash({a.id}, 400);
    trash({b.id}, 300);
    trash({c.id}, 200);
    trash({d.id}, 100);
    QCoreApplication::processEvents();
    ASSERT_EQ(screen->rowTitles(), QStringList({"Alpha", "Beta", "Charlie", "Delta"}));
    struct Case {
        QString title;
        Qt::KeyboardModifiers held;
        QSet<QString> selected;
    };
    const std::vector<Case> cases = {
        {"Charlie", Qt::ShiftModifier, {c.id}},             // no anchor yet: the row alone
        {"Beta", Qt::NoModifier, {b.id}},
        {"Delta", Qt::ShiftModifier, {b.id, c.id, d.id}},   // the range from the anchor
        {"Alpha", Qt::ControlModifier, {a.id, b.id, c.id, d.id}},
        {"Charlie", Qt::ControlModifier, {a.id, b.id, d.id}}, // off again, and the anchor
        {"Alpha", Qt::ShiftModifier, {a.id, b.id, c.id}},   // back from the new anchor
        {"Delta", Qt::NoModifier, {d.id}},
    };
    // The steps build on each other and cannot be reordered. After Charlie is switched off it is
    // the anchor, so Shift on Alpha selects Alpha to Charlie and drops Delta.
    for (const Case& step : cases) {
        click(step.title, step.held);
        EXPECT_EQ(screen->selection().selected, step.selected)
            << step.title.toStdString() << " " << int(step.held);
        // Each row widget keeps its own selected state, so it is compared with the screen's
        // selection for the unselected rows too, where a stale highlight would show up.
        for (const QString& title : screen->rowTitles())
            EXPECT_EQ(row(title)->selected(), step.selected.contains(row(title)->node().id)) << title.toStdString();
    }
    shot("trash-rows-picked");
}

// Shift-clicks on a full page of fifty, each made as a person makes it: the
// list scrolled by the wheel until the row is in view, then clicked there.
TEST_F(TrashRowTest, AShiftClickReachesAcrossThePageButNeverFromAnotherPage)
{
    // Two more than a page holds: the second page needs at least two rows so that a range can be
    // taken on it further down.
    const QStringList ids = addMany(NodeKind::page, QList<QPointF>(52, QPointF(0, 0)));
    for (qsizetype i = 0; i < ids.size(); ++i) trash({ids[i]}, 1000 - double(i));
    QCoreApplication::processEvents();
    ASSERT_EQ(screen->rowTitles().size(), 50);
    auto* scroll = screen->findChild<QScrollArea*>("TrashScroll");
    ASSERT_NE(scroll, nullptr);
    const auto wheel = [&](int notches) {
        QWidget* port = scroll->viewport();
        const QPointF at(port->width() / 2.0, port->height() / 2.0);
        // One notch is 120 in Qt's angle units, and a positive value scrolls towards the top. The
        // event goes to the viewport itself, at its middle.
        QWheelEvent event(at, port->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(port, &event);
        QCoreApplication::processEvents();
    };
    // In view below the chrome, which stands over the list's top.
    auto* chrome = screen->findChild<TrashChrome*>();
    ASSERT_NE(chrome, nullptr);
    const auto band = [&] { return scroll->viewport()->rect().adjusted(0, chrome->geometry().bottom() + 1, 0, 0); };
    const auto inView = [&](QWidget* w) {
        return band().contains(QRect(w->mapTo(scroll->viewport(), QPoint()), w->size()));
    };
    // Scrolls the row into view, then clicks it through the window.
    const auto clickShown = [&](const QString& title, Qt::KeyboardModifiers held) {
        TrashRow* r = row(title);
        ASSERT_NE(r, nullptr) << title.toStdString();
        // The wheel turns up when the row lies above the visible band and down otherwise, one
        // notch at a time. The limit of 200 turns a row that can never be shown into a failed
        // check and not an endless loop.
        for (int i = 0; i < 200 && !inView(r); ++i)
            wheel(r->mapTo(scroll->viewport(), QPoint()).y() < band().top() ? 1 : -1);
        ASSERT_TRUE(inView(r)) << title.toStdString() << " never came into view";
        const QPoint at = r->mapTo(&window, QPoint(20, r->height() / 2));
        // childAt returns the innermost widget at the point, which may be a child of the row, so
        // its parents are followed up to the row. If another widget lies on top, the climb ends at
        // nullptr and the check fails.
        QWidget* hit = window.childAt(at);
        while (hit && hit != r) hit = hit->parentWidget();
        ASSERT_EQ(hit, r) << title.toStdString() << " is covered where it shows";
        // Sent to the native window and not to the row, so that Qt itself decides which widget is
        // hit, as it does for a real click.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, held, at);
        QCoreApplication::processEvents();
    };
    const auto card = [&](int i) { return ids[i]; };
    const auto range = [&](int from, int to) {
        QSet<QString> out;
        for (int i = from; i <= to; ++i) out.insert(card(i));
        return out;
    };

    // A range from near the top to a row far below what first showed.
    clickShown("Card 2", Qt::NoModifier);
    const int top = scroll->verticalScrollBar()->value();
    clickShown("Card 46", Qt::ShiftModifier);
    EXPECT_GT(scroll->verticalScrollBar()->value(), top) << "the row lay below the first screen";
    EXPECT_EQ(screen->selection().selected, range(2, 46));
    for (const QString& title : screen->rowTitles())
        EXPECT_EQ(row(title)->selected(), screen->selection().selected.contains(row(title)->node().id))
            << title.toStdString();
    EXPECT_EQ(screen->detail()->bodyKind(), "several");
    QTest::mouseClick(row("Card 30"), Qt::RightButton, {}, QPoint(40, 10));
    ASSERT_TRUE(MenuCenter::shared().current());
    // Cards 2 to 46 are 46 - 2 + 1 = 45 items. The right-clicked row lies inside the range, so the
    // whole selection is kept and counted.
    EXPECT_EQ(MenuCenter::shared().current()->entries.front().item.title, "Restore 45 items");
    MenuCenter::shared().close();
    shot("trash-shift-range");
    // And back up from the anchor.
    clickShown("Card 0", Qt::ShiftModifier);
    // The anchor is still Card 2, even after the right-click in between, so the range turns round
    // and the 44 rows below it are dropped.
    EXPECT_EQ(screen->selection().selected, range(0, 2));

    // Each case places an anchor with a click and then makes its row leave the page in its own
    // way. The steps after that are the same for all three.
    struct Case {
        const char* what;
        std::function<void()> moveAnchorOff;
    };
    const Case cases[] = {
        {"a newer deletion pushes the anchor onto the next page",
         [&] {
             clickShown("Card 49", Qt::NoModifier);
             const Node newest = add(NodeKind::page, {0, 0}, std::nullopt, "Newest");
             // The new item takes the first place, so the page now runs from "Newest" to "Card
             // 48". It stays in the trash for the later cases, where the second page holds Cards
             // 49 to 51.
             trash({newest.id}, 2000);
             QCoreApplication::processEvents();
             ASSERT_EQ(row("Card 49"), nullptr) << "the anchor's row left the page";
         }},
        {"the search hides the anchor",
         [&] {
             clickShown("Card 5", Qt::NoModifier);
             screen->searchField()->setFocus();
             // "Card 1" also finds Cards 10 to 19, eleven rows in all, so there is a range to take
             // while the anchor, Card 5, is filtered out.
             QTest::keyClicks(screen->searchField(), "Card 1");
             QCoreApplication::processEvents();
             ASSERT_EQ(row("Card 5"), nullptr);
         }},
        {"the anchor's page was left",
         [&] {
             clickShown("Card 7", Qt::NoModifier);
             auto* next = screen->findChild<QAbstractButton*>("TrashNext");
             ASSERT_TRUE(next->isVisibleTo(screen));
             QTest::mouseClick(next, Qt::LeftButton, {}, next->rect().center());
             QCoreApplication::processEvents();
             ASSERT_EQ(screen->currentPage(), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.moveAnchorOff();
        // Read after the anchor has left, since the page's first and last rows differ from case to
        // case. The list is a copy, so it still names the expected rows after the clicks.
        const QList<Node> rows = screen->rows();
        ASSERT_GE(rows.size(), 2);
        const QString first = rows.first().title;
        const QString last = rows.last().title;
        clickShown(last, Qt::ShiftModifier);
        EXPECT_EQ(screen->selection().selected, QSet<QString>({rows.last().id})) << "the row alone";
        // It anchors there: the next Shift-click takes the range.
        clickShown(first, Qt::ShiftModifier);
        QSet<QString> all;
        for (const Node& node : rows) all.insert(node.id);
        EXPECT_EQ(screen->selection().selected, all);
        // Back to the first page, unsearched.
        screen->searchField()->clear();
        // Clearing the field and going back to page 0 gives the next case the full first page
        // again, whichever way the last one moved its anchor off.
        screen->setPage(0);
        QCoreApplication::processEvents();
    }
}

TEST_F(TrashScreenTest, DeletingForGoodAsksFirst)
{
    const Node a = add(NodeKind::page, {0, 0}, std::nullopt, "Alpha");
    const Node b = add(NodeKind::page, {0, 0}, std::nullopt, "Beta");
    const Node c = add(NodeKind::page, {0, 0}, std::nullopt, "Gamma");
    trash({a.id}, 300);
    trash({b.id}, 200);
    trash({c.id}, 100);
    QCoreApplication::processEvents();
    // With no selection there is nothing to ask about, so the question must not open.
    key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_FALSE(TrashForever::shared().asking()) << "nothing selected: the key goes on";
    click("Alpha");
    key(Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_TRUE(TrashForever::shared().asking());
    EXPECT_EQ(layer->title(), "Delete “Alpha” forever?");
    EXPECT_EQ(layer->message(), "It’s deleted from this computer. This can’t be undone.");
    shot("trash-forever");
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(TrashForever::shared().asking()) << "Shift-Return is not the dialog's";
    // On the animation clock, so that the dialog's fade takes the time the
    // test gives it.
    setAnimationClockOverride(100);
    key(Qt::Key_Return);
    EXPECT_FALSE(library->node(a.id));
    EXPECT_EQ(screen->selection().selected, QSet<QString>({b.id})) << "the neighbour takes the selection";
    // A second Return while the dialog fades out, or the closing Return held
    // down, does nothing: it neither deletes nor restores the neighbour.
    key(Qt::Key_Return);
    // Moves the clock a little way into the fade, so this Return arrives while the dialog is still
    // closing. The step is stretched by the slow-motion factor so that it stays the same part of
    // the fade when animations run slowed.
    setAnimationClockOverride(100 + 0.05 * std::max(1.0, slowMotion()));
    key(Qt::Key_Return);
    setAnimationClockOverride(200);
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        // Built by hand because the last argument marks it as an auto-repeat, which keyClick does
        // not offer. The clock has just jumped to 200, so the fade is over and what stops this key
        // is that it is a repeat, not that the dialog is closing.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QApplication::sendEvent(target, &repeat);
    }
    ASSERT_TRUE(library->node(b.id));
    EXPECT_TRUE(library->node(b.id)->deletedAt) << "the closing Return restored the neighbour";
    EXPECT_EQ(screen->selection().selected, QSet<QString>({b.id}));
    // A fresh Return later is the list's own: it puts the neighbour back.
    key(Qt::Key_Return);
    // The real clock comes back before the next part, whose dialogs would otherwise open on a
    // clock that stands still.
    setAnimationClockOverride(std::nullopt);
    ASSERT_TRUE(library->node(b.id));
    EXPECT_FALSE(library->node(b.id)->deletedAt);
    EXPECT_TRUE(library->node(c.id));

    // Emptying while a search is in force deletes everything.
    screen->searchField()->setText("nothing matches");
    // The search matches no row, yet the question concerns the whole trash, as its "all" flag
    // shows. At this point that is Gamma alone, since Alpha is gone and Beta was put back.
    screen->findChild<QAbstractButton*>("TrashEmpty")->click();
    ASSERT_TRUE(TrashForever::shared().asking());
    EXPECT_TRUE(TrashForever::shared().asking()->all);
    EXPECT_EQ(layer->title(), "Empty the Trash?");
    key(Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_FALSE(TrashForever::shared().asking()) << "Escape cancels whatever is held";
    // Asked a second time because the first question was cancelled; Gamma has to survive the
    // cancelling for the deletion below to mean anything.
    screen->findChild<QAbstractButton*>("TrashEmpty")->click();
    layer->findChild<QAbstractButton*>("TrashForeverDelete")->click();
    EXPECT_FALSE(library->node(c.id));
    EXPECT_TRUE(library->node(b.id)) << "put back, so not in the trash that was emptied";
    EXPECT_EQ(screen->page(), 0);
}

} // namespace
} // namespace corbelia::test
