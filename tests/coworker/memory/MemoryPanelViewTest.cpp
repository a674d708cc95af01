// The memory panel and the mention list as drawn.
#include "coworker/memory/CoworkerMemory.h"
#include "coworker/memory/ExactColumn.h"
#include "coworker/memory/HeaderStatus.h"
#include "coworker/memory/MemoryEditor.h"
#include "coworker/memory/MemoryEmptyNote.h"
#include "coworker/memory/MemoryLook.h"
#include "coworker/memory/MemoryPanel.h"
#include "coworker/memory/MemoryRow.h"
#include "support/NamedChild.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPixmap>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace corbelia {
namespace {

MemoryEntry entry(const QString& id, MemoryKind kind, const QString& title, const QString& summary, double updated)
{
    return MemoryEntry{id, kind, title, summary, QString(), Date::fromSeconds(updated)};
}

void keep(QWidget& view, const QString& name)
{
    QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
    view.grab().save(test::buildDir() + QStringLiteral("/shots/") + name + QStringLiteral(".png"));
}

// On screen 560 wide, as tall as it asks to be.
void present(MemoryPanel& panel)
{
    panel.setFixedWidth(560);
    panel.show();
    panel.resize(560, panel.sizeHint().height());
    QApplication::processEvents();
}

class MemoryPanelView : public ::testing::Test {
protected:
    void TearDown() override
    {
        CoworkerMemory::shared().setEditing(std::nullopt);
        CoworkerMemory::shared().setEntries({});
    }
};

TEST_F(MemoryPanelView, GroupsEntriesByKindInTheirOrder)
{
    CoworkerMemory& memory = CoworkerMemory::shared();
    const double now = Date::now().seconds;
    memory.setEntries({entry("j", MemoryKind::project, "Thesis", "Due in May", now),
                       entry("t", MemoryKind::topic, "Elasticity", "Price elasticity of demand", now - 10),
                       entry("p", MemoryKind::profile, "Profile", "Dana, an economics student", now - 20),
                       entry("a", MemoryKind::area, "TravelSmart", "", now - 400 * 86400.0)});
    MemoryPanel panel(600, true);
    present(panel);
    QStringList order;
    for (const MemoryRow* row : panel.rows()) order.append(row->entry().id);
    EXPECT_EQ(order, (QStringList{"p", "t", "a", "j"}));
    EXPECT_EQ(panel.statusText(), QStringLiteral("4"));
    // Header, four group headers and rows, no more.
    EXPECT_GT(panel.sizeHint().height(), MemoryPanel::headerHeight + 4 * 40);
    EXPECT_LT(panel.sizeHint().height(), MemoryPanel::headerHeight + 4 * 100);
    keep(panel, QStringLiteral("memory-panel-view"));

    // A short bound scrolls the list instead of growing the panel.
    panel.setMaxHeight(120);
    EXPECT_LE(panel.sizeHint().height(), MemoryPanel::headerHeight + 121);

    memory.setEditing(QStringLiteral("t"));
    QApplication::processEvents();
    ASSERT_TRUE(panel.editor());
    EXPECT_EQ(panel.editor()->entryID(), QStringLiteral("t"));
    EXPECT_EQ(panel.rows().size(), 3);
    panel.setMaxHeight(600);
    panel.resize(560, panel.sizeHint().height());
    QApplication::processEvents();
    keep(panel, QStringLiteral("memory-editor-view"));
}

// The group headers and rows stand where their measures put them, to the
// fraction of a pixel: 8.8 in from the list's sides, groups 15.4 apart,
// each row 8.8 + its lines + 8.8 high, its text 17.6 in; the whole pixels
// of each widget hold its exact place.
TEST_F(MemoryPanelView, RowsAndGroupHeadersStandAtTheirMeasures)
{
    CoworkerMemory& memory = CoworkerMemory::shared();
    const double now = Date::now().seconds;
    memory.setEntries({entry("j", MemoryKind::project, "Thesis", "Due in May", now),
                       entry("t", MemoryKind::topic, "Elasticity", "Price elasticity of demand", now - 10),
                       entry("u", MemoryKind::topic, "Tariffs", "", now - 15),
                       entry("p", MemoryKind::profile, "Profile", "Dana, an economics student", now - 20)});
    MemoryPanel panel(600, true);
    present(panel);
    auto* scroll = panel.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    QWidget* content = scroll->widget();
    const double headerHeight = QFontMetricsF(MemoryLook::inter(13.75, AppKitWeight::medium)).height() + 4.4;
    const double title = QFontMetricsF(MemoryLook::inter(15.4, AppKitWeight::medium)).height();
    const double summary = QFontMetricsF(MemoryLook::inter(14.3)).height();
    const double withSummary = 8.8 + title + 2.2 + summary + 8.8, bare = 8.8 + title + 8.8;
    // Profile: header, row; Topics: header, two rows; Projects: header, row.
    const std::vector<double> heights = {headerHeight, withSummary, headerHeight, withSummary, bare,
                                         headerHeight, withSummary};
    const std::vector<double> gaps = {0, 0, 15.4, 0, 0, 15.4, 0};
    std::vector<QWidget*> placed;
    for (QWidget* child : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (dynamic_cast<ExactPlaced*>(child) && child->isVisible()) placed.push_back(child);
    std::sort(placed.begin(), placed.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    ASSERT_EQ(placed.size(), heights.size());
    double y = 0;
    for (size_t i = 0; i < placed.size(); ++i) {
        SCOPED_TRACE(i);
        y += gaps[i];
        const QRectF exact = dynamic_cast<ExactPlaced*>(placed[i])->exactRect(placed[i]->rect());
        EXPECT_NEAR(placed[i]->x() + exact.left(), 8.8, 1e-9);
        EXPECT_NEAR(exact.width(), content->width() - 17.6, 1e-9);
        EXPECT_NEAR(placed[i]->y() + exact.top(), y, 1e-9);
        EXPECT_NEAR(exact.height(), heights[i], 1e-9);
        EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(placed[i]->size())).contains(exact));
        y += heights[i];
    }
    EXPECT_EQ(content->minimumHeight(), qCeil(y + 11));
}

// A row's date has tabular digits: two dates of one length, one narrow in
// its digits (11) and one wide (28), start at the same place.
TEST_F(MemoryPanelView, ARowsDateHasTabularDigits)
{
    const int year = QDate::currentDate().year();
    const auto dateStart = [&](int day) {
        const QDateTime at(QDate(year, 1, day), QTime(12, 0));
        MemoryRow row(entry("d", MemoryKind::topic, "Tariffs", "", double(at.toSecsSinceEpoch())),
                      std::make_shared<std::optional<QPointF>>());
        row.resize(500, row.sizeHint().height());
        QImage image(row.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The leftmost lit pixel in the right half, where the date stands.
        for (int x = 250; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) > 60) return x;
        return -1;
    };
    const int narrow = dateStart(11), wide = dateStart(28);
    ASSERT_GT(narrow, 0);
    EXPECT_EQ(narrow, wide);
}

// A click on a row low in a list longer than the panel opens its editor
// there, and the list moves so that the whole editor, buttons included,
// is in view.
TEST_F(MemoryPanelView, AClickedRowLowInALongListOpensItsEditorInView)
{
    CoworkerMemory& memory = CoworkerMemory::shared();
    const double now = Date::now().seconds;
    MemoryEntries entries;
    for (int i = 0; i < 12; ++i)
        entries.append(entry(QStringLiteral("t%1").arg(i), MemoryKind::topic, QStringLiteral("Topic %1").arg(i),
                             QStringLiteral("Summary %1").arg(i), now - i));
    memory.setEntries(entries);
    MemoryPanel panel(360, true);
    present(panel);
    auto* scroll = panel.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    const auto inView = [&](const QWidget* item) {
        const QRect at(item->mapTo(scroll->viewport(), QPoint(0, 0)), item->size());
        return scroll->viewport()->rect().contains(at);
    };

    // The list ends below the panel's bottom; the last visible row is clicked.
    const QList<MemoryRow*> rows = panel.rows();
    ASSERT_EQ(rows.size(), 12);
    ASSERT_FALSE(inView(rows.last()));
    MemoryRow* clicked = nullptr;
    for (MemoryRow* row : rows)
        if (row->mapTo(scroll->viewport(), QPoint(0, row->height() / 2)).y() < scroll->viewport()->height())
            clicked = row;
    ASSERT_TRUE(clicked);
    const QString id = clicked->entry().id;
    QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(40, clicked->height() / 2));
    ASSERT_TRUE(test::waitUntil([&] { return panel.editor() && inView(panel.editor()); }))
        << "the editor is not scrolled into view";
    EXPECT_GE(panel.editor()->height(), panel.editor()->sizeHint().height()) << "the editor is squeezed";
    EXPECT_EQ(memory.editing(), std::optional<QString>(id));
    EXPECT_EQ(memory.highlight(), std::optional<QString>(id));
    EXPECT_EQ(panel.editor()->entryID(), id);
    keep(panel, QStringLiteral("memory-editor-low-view"));

    // The name's text starts where the summary's does.
    auto* name = panel.editor()->findChild<QLineEdit*>();
    auto* summary = panel.editor()->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(name && summary);
    name->setCursorPosition(0);
    summary->moveCursor(QTextCursor::Start);
    const auto caretX = [&](QWidget* field) {
        return field->mapTo(panel.editor(), field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center()).x();
    };
    EXPECT_EQ(caretX(name), caretX(summary));
}

// The note's frame reaches beyond the column on both sides, and its text
// (and, while it is empty, its placeholder) starts where the name and the
// line above start; it wraps at the column's width, as they do. For a note
// empty, short and typed into.
TEST_F(MemoryPanelView, TheNoteReachesBeyondTheColumnWithItsTextInLine)
{
    CoworkerMemory& memory = CoworkerMemory::shared();
    const double now = Date::now().seconds;
    struct Case {
        const char* name;
        QString body;
        QString typed;
    };
    const Case cases[] = {
        {"empty", QString(), QString()},
        {"short", QStringLiteral("Chapter one is done."), QString()},
        {"typed", QString(), QStringLiteral("Two begun")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryEntry thesis = entry("j", MemoryKind::project, "Thesis", "Due in May", now);
        thesis.body = c.body;
        memory.setEntries({thesis});
        memory.setEditing(QStringLiteral("j"));
        MemoryPanel panel(600, true);
        present(panel);
        MemoryEditor* editor = panel.editor();
        ASSERT_TRUE(editor);
        QTextEdit* note = test::namedChild<QTextEdit>(*editor, QStringLiteral("Note"));
        QPlainTextEdit* summary = test::namedChild<QPlainTextEdit>(*editor, QStringLiteral("One line"));
        ASSERT_TRUE(note && summary);
        QLineEdit* name = editor->nameField();
        if (!c.typed.isEmpty()) QTest::keyClicks(note, c.typed);
        QApplication::processEvents();

        const QRect column = summary->geometry();
        EXPECT_EQ(note->geometry().left(), column.left() - qRound(5.5));
        EXPECT_EQ(note->geometry().right(), column.right() + qRound(5.5));
        // A caret's rectangle is centred on where the text starts.
        const auto startX = [&](QWidget* field) {
            return field->mapTo(editor, field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center()).x();
        };
        name->setCursorPosition(0);
        summary->moveCursor(QTextCursor::Start);
        note->moveCursor(QTextCursor::Start);
        EXPECT_EQ(startX(note), startX(summary));
        EXPECT_EQ(startX(note), startX(name));
        QLabel* placeholder = note->viewport()->findChild<QLabel*>();
        ASSERT_TRUE(placeholder);
        EXPECT_EQ(placeholder->isVisible(), c.body.isEmpty() && c.typed.isEmpty());
        EXPECT_EQ(placeholder->mapTo(editor, placeholder->contentsRect().topLeft()).x(), startX(summary));
        // The note wraps where the line above it would.
        EXPECT_EQ(qRound(note->document()->textWidth()) - 2 * qRound(5.5), summary->viewport()->width());
        keep(panel, QStringLiteral("memory-note-") + QLatin1String(c.name));
        memory.setEditing(std::nullopt);
    }
}

TEST_F(MemoryPanelView, SaysSoWhenNothingIsRemembered)
{
    MemoryPanel panel(600, true);
    present(panel);
    EXPECT_TRUE(panel.rows().isEmpty());
    EXPECT_EQ(panel.statusText(), QString());
    auto* words = panel.findChild<MemoryEmptyNote*>();
    ASSERT_TRUE(words && words->isVisible());
    EXPECT_EQ(words->accessibleName(), MemoryEmptyNote::text());
    EXPECT_EQ(words->width(), panel.width());
    // Its lines stand 22 apart, 26.4 clear of both sides, from 2.2 down.
    const QList<QRectF> lines = words->lineBoxes(words->width());
    ASSERT_GE(lines.size(), 2);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_DOUBLE_EQ(lines[i].left(), 26.4);
        EXPECT_DOUBLE_EQ(lines[i].right(), words->width() - 26.4);
        EXPECT_DOUBLE_EQ(lines[i].top(), 2.2 + 22 * double(i));
        EXPECT_DOUBLE_EQ(lines[i].height(), 22);
    }
    EXPECT_EQ(words->height(), qCeil(2.2 + 22 * double(lines.size()) + 24.2));
    // The panel is its header and the words, no taller.
    EXPECT_EQ(panel.height(), qRound(MemoryPanel::headerHeight) + words->height());
    // And the words are drawn inside those lines: nothing lit beyond them.
    const QImage image = panel.grab().toImage();
    const QPoint at = words->mapTo(&panel, QPoint(0, 0));
    const auto lit = [&](int x, int y) { return qGray(image.pixel(at.x() + x, at.y() + y)) > 140; };
    bool inside = false, outside = false;
    // The panel's rounded corners are left out.
    for (int y = 0; y < words->height() - 24; ++y)
        for (int x = 8; x < words->width() - 8; ++x) {
            const bool inLine = x >= 26 && x <= words->width() - 26 && y >= 2 && y <= 3 + 22 * lines.size();
            (inLine ? inside : outside) |= lit(x, y);
        }
    EXPECT_TRUE(inside) << "the words are not drawn";
    EXPECT_FALSE(outside) << "the words run beyond their lines";
    keep(panel, QStringLiteral("memory-empty-view"));
}

TEST(MemoryPanelHeader, TheStatusCrossFadesWhenAFoldComesAndGoes)
{
    HeaderStatus status;
    const QFont count = MemoryLook::inter(14.3);
    const QFont line = MemoryLook::inter(13.75);
    status.setText(QStringLiteral("3"), count, false);
    EXPECT_FALSE(status.fading());
    EXPECT_EQ(status.newOpacity(), 1);
    const int narrow = status.sizeHint().width();

    // The old count fades out while the folding line comes in; it keeps its
    // room until it has gone.
    status.setText(QStringLiteral("Noting what’s new…"), line, true);
    EXPECT_TRUE(status.fading());
    EXPECT_GT(status.oldOpacity(), 0.5);
    EXPECT_LT(status.newOpacity(), 0.5);
    EXPECT_GT(status.sizeHint().width(), narrow);
    // A count that lands during the fade becomes what fades in.
    status.setText(QStringLiteral("4"), count, true);
    status.setText(QStringLiteral("5"), count, false);
    EXPECT_TRUE(status.fading());
    EXPECT_EQ(status.text(), QStringLiteral("5"));
    ASSERT_TRUE(test::waitUntil([&] { return !status.fading(); }));
    EXPECT_EQ(status.oldOpacity(), 0);
    EXPECT_EQ(status.newOpacity(), 1);

    // Without a fold's change it lands at once.
    status.setText(QStringLiteral("6"), count, false);
    EXPECT_FALSE(status.fading());
    EXPECT_EQ(status.oldOpacity(), 0);
}

} // namespace
} // namespace corbelia
