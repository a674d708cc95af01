// The memory panel and the mention list as drawn.
#include "coworker/memory/CoworkerMemory.h"
#include "coworker/memory/HeaderStatus.h"
#include "coworker/memory/MemoryEditor.h"
#include "coworker/memory/MemoryLook.h"
#include "coworker/memory/MemoryPanel.h"
#include "coworker/memory/MemoryRow.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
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
    panel.setFixedWidth(560);
    panel.show();
    panel.resize(560, panel.sizeHint().height());
    QApplication::processEvents();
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
    panel.setFixedWidth(560);
    panel.show();
    panel.resize(560, panel.sizeHint().height());
    QApplication::processEvents();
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
        panel.setFixedWidth(560);
        panel.show();
        panel.resize(560, panel.sizeHint().height());
        QApplication::processEvents();
        MemoryEditor* editor = panel.editor();
        ASSERT_TRUE(editor);
        QTextEdit* note = editor->noteField();
        QPlainTextEdit* summary = editor->summaryField();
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
    panel.setFixedWidth(560);
    panel.show();
    panel.resize(560, panel.sizeHint().height());
    QApplication::processEvents();
    EXPECT_TRUE(panel.rows().isEmpty());
    EXPECT_EQ(panel.statusText(), QString());
    // The words keep 26 clear of both sides of the panel.
    QLabel* words = nullptr;
    for (QLabel* label : panel.findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("Nothing remembered yet."))) words = label;
    ASSERT_TRUE(words);
    EXPECT_EQ(words->mapTo(&panel, words->contentsRect().topLeft()).x(), 26);
    EXPECT_EQ(panel.width() - words->mapTo(&panel, words->contentsRect().topRight()).x() - 1, 26);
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
