#include "viewers/TextLibrary.h"
#include "viewers/FileOpener.h"

#include "support/DrawnText.h"
#include "support/HeldClock.h"
#include "support/NamedChild.h"
#include "support/TestSupport.h"
#include "viewers/text/CodeTextView.h"
#include "viewers/FileEdit.h"
#include "viewers/OpenWith.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/text/TextFileView.h"
#include "viewers/text/TextSizeFoot.h"
#include "interface/ZoomControl.h"
#include "pages/document/PhraseMatch.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;
using test::namedChild;
using test::waitUntil;

namespace {

TextFileView::Loaded loadedOf(const QByteArray& bytes, bool truncated = false, bool keepPage = false, int page = 0,
                              const std::optional<QString>& phrase = std::nullopt)
{
    const TextFileView::Read read = TextFileView::readBytes(bytes, truncated, keepPage, page, phrase);
    EXPECT_TRUE(std::holds_alternative<TextFileView::Loaded>(read));
    return std::holds_alternative<TextFileView::Loaded>(read) ? std::get<TextFileView::Loaded>(read)
                                                              : TextFileView::Loaded{};
}

QByteArray numbered(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) out += "line " + QByteArray::number(i) + (i + 1 < count ? "\n" : "");
    return out;
}

struct Shown {
    Node node;
    QString path;
    FileEdit edit;
    std::unique_ptr<TextFileView> view;
    Shown(const QString& title, const QByteArray& bytes, std::optional<QString> find = std::nullopt,
          bool markdown = false)
    {
        node = test::addTextFile(title, bytes);
        path = test::textLibrary().root() + u'/' + *node.path;
        TextFileView::Inputs inputs{path, title, QStringLiteral("text/plain"), markdown, node.id, find};
        view = std::make_unique<TextFileView>(inputs, &edit);
        view->resize(760, 460);
        view->show();
    }
    bool loaded() { return waitUntil([this] { return view->loaded(); }); }
};

// The cut note's link once it is on screen.
QPushButton* openCompleteFile(QWidget& view)
{
    QPushButton* shown = nullptr;
    waitUntil([&] {
        for (QPushButton* button : view.findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Open the complete file") && button->isVisible()) shown = button;
        return shown != nullptr;
    });
    return shown;
}

} // namespace

// The viewer decodes what the editor refuses: bad UTF-8 becomes U+FFFD,
// and only a NUL stops it.
TEST(TextFileView, DecodingIsLenientButRefusesBinary)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool truncated;
        QString text;
    };
    const std::vector<Case> cases = {
        {"latin-1", QByteArray("caf\xE9"), false, QStringLiteral("caf\uFFFD")},
        {"cr only", QByteArray("a\rb\r\nc"), false, QStringLiteral("a\nb\nc")},
        {"bom only", QByteArray("\xFF\xFE"), false, QString()},
        {"utf-16 be", QByteArray::fromHex("feff00680069"), false, QStringLiteral("hi")},
        {"utf-16 odd body", QByteArray::fromHex("fffe680069"), false, QString()},
        // Cut at the limit: the odd byte and a dangling high surrogate go.
        {"utf-16 cut mid-unit", QByteArray::fromHex("fffe6800690000"), true, QStringLiteral("hi")},
        {"utf-16 cut mid-pair", QByteArray::fromHex("fffe68003dd8"), true, QStringLiteral("h")},
        {"utf-16 cut with a lone surrogate", QByteArray::fromHex("fffe00dc6800"), true, QStringLiteral("\uFFFDh")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextFileView::decodeText(c.bytes, c.truncated), c.text);
    }
    EXPECT_THROW(TextFileView::decodeText(QByteArray("a\0b", 3), false), TextFileView::Failed);
}

TEST(TextFileView, PagesFollowTheReaderThePhraseAndAShrunkFile)
{
    EXPECT_EQ(loadedOf("x\n").lines.size(), 2);
    EXPECT_EQ(loadedOf(numbered(1000), false, false, 0, QStringLiteral("LINE 450")).page, 2);
    EXPECT_EQ(loadedOf(numbered(300), false, true, 4).page, 1);
    EXPECT_EQ(loadedOf(numbered(900), false, true, 3).page, 3);
    EXPECT_EQ(TextFileView::firstLine(QStringLiteral("  nowhere  "), {QStringLiteral("a")}), -1);
}

TEST(TextFileView, ShowsPagesOfColouredSourceWithAPager)
{
    Shown shown(QStringLiteral("long.py"), "# a comment\n" + numbered(200));
    // The file is read off the main thread; until then the view says so.
    EXPECT_TRUE(shown.view->findChild<PreviewLoading*>());
    ASSERT_TRUE(shown.loaded());
    EXPECT_FALSE(shown.view->findChild<PreviewLoading*>());
    EXPECT_EQ(shown.view->pageCount(), 2);
    EXPECT_EQ(shown.view->pagerText(), QStringLiteral("Lines 1–200 of 201"));
    EXPECT_EQ(shown.view->lineCountText(), QStringLiteral("201 lines"));
    ASSERT_TRUE(shown.view->source());
    EXPECT_FALSE(shown.view->source()->colours().empty());
    EXPECT_TRUE(shown.view->source()->isReadOnly());
    shown.view->grab().toImage().save(test::buildDir() + QStringLiteral("/shots/text-viewer.png"));
    shown.view->goToPage(1);
    EXPECT_EQ(shown.view->pagerText(), QStringLiteral("Lines 201–201 of 201"));
    EXPECT_EQ(shown.view->source()->toPlainText(), QStringLiteral("line 199"));
    EXPECT_EQ(test::drawnTexts(*shown.view->source()->ruler()), QStringList{QStringLiteral("201")});
    EXPECT_EQ(shown.view->topSpot()->line, 201);

    // Counts of a thousand and more are grouped, the bar's as the pager's.
    Shown longer(QStringLiteral("longer.py"), numbered(1235));
    ASSERT_TRUE(longer.loaded());
    EXPECT_EQ(longer.view->pagerText(), QStringLiteral("Lines 1–200 of 1,235"));
    EXPECT_EQ(longer.view->lineCountText(), QStringLiteral("1,235 lines"));
}

// Assistive technologies tell the bar's buttons by what they do: the pager
// and Copy text only act, so they are push buttons with no checked state;
// Wrap lines turns a mode on and off, so it is checkable and checked while
// lines wrap.
TEST(TextFileView, ItsButtonsReadAsWhatTheyDo)
{
    Shown shown(QStringLiteral("long.py"), numbered(201));
    ASSERT_TRUE(shown.loaded());
    const auto element = [&](const QString& name) -> QAccessibleInterface* {
        for (QAbstractButton* button : shown.view->findChildren<QAbstractButton*>())
            if (button->accessibleName() == name) return QAccessible::queryAccessibleInterface(button);
        return nullptr;
    };
    const struct {
        const char* name;
        QAccessible::Role role;
        bool checkable;
        bool pressed;  // pressed as a reader presses it, then read again
    } buttons[] = {
        {"Previous lines", QAccessible::Button, false, false},
        {"Next lines", QAccessible::Button, false, false},
        {"Copy text", QAccessible::Button, false, true},
        {"Wrap lines", QAccessible::CheckBox, true, true},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        QAccessibleInterface* button = element(QString::fromLatin1(b.name));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->role(), b.role);
        EXPECT_EQ(bool(button->state().checkable), b.checkable);
        const bool wrapped = shown.edit.wraps();
        EXPECT_EQ(bool(button->state().checked), b.checkable && wrapped);
        if (!b.pressed) continue;
        ASSERT_TRUE(button->actionInterface());
        // The press is a click played out: it lands a moment later.
        bool clicked = false;
        const QMetaObject::Connection heard = QObject::connect(
            static_cast<QAbstractButton*>(button->object()), &QAbstractButton::clicked, [&] { clicked = true; });
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(waitUntil([&] { return clicked; }));
        QObject::disconnect(heard);
        // Only the toggle changes the mode, and its check follows it.
        EXPECT_EQ(shown.edit.wraps(), b.checkable ? !wrapped : wrapped);
        EXPECT_EQ(bool(button->state().checked), b.checkable && shown.edit.wraps());
        EXPECT_EQ(button->role(), b.role);
    }
}

TEST(TextFileView, ACutFileSaysSoAndEmptyOrBinaryFilesShowWhy)
{
    QByteArray big;
    while (big.size() <= TextFileView::readLimit) big += QByteArray(63, 'a') + '\n';
    big.truncate(TextFileView::readLimit + 1);
    Shown cut(QStringLiteral("big.txt"), big);
    ASSERT_TRUE(cut.loaded());
    EXPECT_EQ(cut.view->cutNote(), QStringLiteral("Showing the first 256 KB."));
    EXPECT_EQ(cut.view->lineCountText(), QStringLiteral("4,097+ lines"));
    EXPECT_EQ(cut.view->text()->size(), TextFileView::readLimit);
    cut.view->grab().toImage().save(test::buildDir() + QStringLiteral("/shots/text-viewer-cut.png"));

    Shown exact(QStringLiteral("exact.txt"), big.left(TextFileView::readLimit));
    ASSERT_TRUE(exact.loaded());
    EXPECT_FALSE(exact.view->cutNote());

    // Rendered Markdown shows only its first 1,500 lines (or 100,000 units):
    // the rendering says so, its whole source does not.
    const struct {
        QString text;
        bool cut;
    } markdown[] = {
        {QString::fromLatin1(numbered(1500)), false},
        {QString::fromLatin1(numbered(1501)), true},
        {QString(100000, u'a'), false},
        {QString(100001, u'a'), true},
    };
    for (const auto& m : markdown) EXPECT_EQ(TextFileView::isMarkdownCut(m.text), m.cut) << m.text.size();
    Shown notes(QStringLiteral("notes.md"), numbered(2000), std::nullopt, true);
    ASSERT_TRUE(notes.loaded());
    ASSERT_TRUE(notes.view->showsRows());
    EXPECT_EQ(notes.view->cutNote(), QStringLiteral("Showing the first 1,500 lines / 100 KB."));
    notes.view->toggleSource();
    ASSERT_FALSE(notes.view->showsRows());
    EXPECT_FALSE(notes.view->cutNote());

    Shown empty(QStringLiteral("empty.txt"), "");
    ASSERT_TRUE(empty.loaded());
    EXPECT_TRUE(empty.view->text()->isEmpty());
    Shown binary(QStringLiteral("bin.txt"), QByteArray("a\0b", 3));
    ASSERT_TRUE(binary.loaded());
    EXPECT_EQ(binary.view->failure(), TextFileView::binaryMessage());
    binary.view->grab().toImage().save(test::buildDir() + QStringLiteral("/shots/text-viewer-binary.png"));
}

// "Open the complete file" hands the file to its default application, and to
// the desktop's opener when the file's type has none.
TEST(TextFileView, TheCompleteFileOpensInItsApplicationOrTheDesktops)
{
    // The machine's own applications stay out: the desktop's records are
    // this test's, read from folders of its home before anything asks them.
    // Only the machine's table of file types is kept.
    const QString home = QDir::homePath();
    const QString types =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("mime"), QStandardPaths::LocateDirectory);
    ASSERT_FALSE(types.isEmpty());
    const QString system = home + QStringLiteral("/system/share");
    QDir().mkpath(system);
    ASSERT_TRUE(QFile::link(types, system + QStringLiteral("/mime")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(system));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home + QStringLiteral("/system/config")));
    QTemporaryDir dir;
    const QString seen = dir.filePath(QStringLiteral("seen.txt"));
    const QString script = dir.filePath(QStringLiteral("record.sh"));
    test::writeFile(script, ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + seen + "'\n").toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    QDir().mkpath(apps);
    test::writeFile(apps + QStringLiteral("/Recorder.desktop"),
                    "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script.toUtf8() +
                        " %f\nMimeType=text/markdown;\n");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QDir().mkpath(config);
    test::writeFile(config + QStringLiteral("/mimeapps.list"), "[Default Applications]\ntext/markdown=Recorder.desktop\n");
    OpenWith::forgetDefaults();

    // Plain text: no application opens it here, so the desktop is asked.
    QByteArray big;
    while (big.size() <= TextFileView::readLimit) big += QByteArray(63, 'a') + '\n';
    Shown plain(QStringLiteral("big.txt"), big);
    ASSERT_TRUE(plain.loaded());
    ASSERT_FALSE(OpenWith::defaultApp(plain.path));
    test::FileOpener opener;
    QPushButton* open = openCompleteFile(*plain.view);
    ASSERT_TRUE(open);
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(plain.path)});

    // Markdown cut in its rendering: its own application gets the file.
    Shown notes(QStringLiteral("long notes.md"), numbered(2000), std::nullopt, true);
    ASSERT_TRUE(notes.loaded());
    ASSERT_TRUE(notes.view->cutNote());
    ASSERT_TRUE(OpenWith::defaultApp(notes.path));
    EXPECT_EQ(OpenWith::defaultApp(notes.path)->name, QStringLiteral("Recorder"));
    open = openCompleteFile(*notes.view);
    ASSERT_TRUE(open);
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(seen) && test::readFile(seen).endsWith('\n'); },
                          std::chrono::seconds(10)));
    EXPECT_EQ(test::readFile(seen), "1\n" + notes.path.toUtf8() + "\n");
    EXPECT_EQ(opener.opened.size(), 1);
}

TEST(TextFileView, CopyingSaysCopiedForAMoment)
{
    Shown shown(QStringLiteral("copy.txt"), "copy me\n");
    ASSERT_TRUE(shown.loaded());
    shown.view->copyText();
    EXPECT_TRUE(shown.view->copied());
    EXPECT_TRUE(waitUntil([&] { return !shown.view->copied(); }, std::chrono::seconds(5)));
}

// The text size control at the foot of the source: one point a step from
// 10 to 24, 13 on reset, and every view of the file follows.
TEST(TextFileView, TheFootChangesTheTextSizeWithinItsBounds)
{
    Shown shown(QStringLiteral("sized.txt"), numbered(30));
    ASSERT_TRUE(shown.loaded());
    TextSizeFoot* foot = shown.view->sizeFoot();
    ASSERT_TRUE(foot);
    ZoomControl* control = foot->control();
    ASSERT_TRUE(waitUntil([&] { return control->isVisible(); }));
    EXPECT_EQ(control->levelString(), QStringLiteral("13 pt"));
    // The buttons as accessibility names them: the level is also the reset.
    const auto button = [&](const QString& name) { return namedChild<QAbstractButton>(*control, name); };
    const auto level = [&] { return button(control->levelString() + QStringLiteral(", Default size")); };
    ASSERT_TRUE(button(QStringLiteral("Smaller text")));
    ASSERT_TRUE(button(QStringLiteral("Larger text")));
    ASSERT_TRUE(level());
    // At the bottom right of the source, clear of its scroll bar.
    const QRect source = shown.view->source()->geometry();
    EXPECT_LE(control->geometry().right(), source.right() - shown.view->source()->verticalScrollBar()->width());
    EXPECT_GT(control->geometry().top(), source.center().y());

    const struct {
        double from;
        const char* press; // none: the level
        double to;
    } steps[] = {
        {13, "Larger text", 14},
        {24, "Larger text", 24},
        {10, "Smaller text", 10},
        {12.5, "Smaller text", 11.5},
        {20, nullptr, 13},
    };
    for (const auto& step : steps) {
        shown.edit.setTextSize(step.from);
        QAbstractButton* pressed = step.press ? button(QString::fromLatin1(step.press)) : level();
        ASSERT_TRUE(pressed) << step.from;
        pressed->click();
        EXPECT_EQ(shown.edit.textSize(), step.to) << step.from;
    }
    shown.edit.setTextSize(24);
    EXPECT_FALSE(button(QStringLiteral("Larger text"))->isEnabled());
    EXPECT_TRUE(button(QStringLiteral("Smaller text"))->isEnabled());
    shown.edit.setTextSize(13);
    ASSERT_TRUE(waitUntil([&] { return test::HeldClock().restsNow(*control); }));
    shown.view->grab().toImage().save(test::shotPath(QStringLiteral("text-size-foot")));
}

// A search hit opens the file with its phrase lit a third of the way down,
// until the next click anywhere.
TEST(TextFileView, ThePhraseOfASearchIsLitUntilTheNextClick)
{
    Shown shown(QStringLiteral("lit.txt"), numbered(180), QStringLiteral("LINE 150"));
    ASSERT_TRUE(shown.loaded());
    ASSERT_TRUE(shown.view->lit());
    // The one mark painted over the text covers the phrase.
    const QList<QTextEdit::ExtraSelection> marks = shown.view->source()->extraSelections();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.first().cursor.selectedText(), QStringLiteral("line 150"));
    EXPECT_EQ(marks.first().format.background().color(), revealHighlightColor());
    // Its line sits about a third of the way down.
    CodeTextView* source = shown.view->source();
    ASSERT_TRUE(waitUntil([&] {
        QTextCursor at(source->document());
        at.setPosition(marks.first().cursor.selectionStart());
        const int y = source->cursorRect(at).center().y();
        return std::abs(y - source->viewport()->height() / 3) < 3 * source->fontMetrics().lineSpacing();
    }));
    shown.view->grab().toImage().save(test::shotPath(QStringLiteral("text-viewer-lit")));
    QTest::mouseClick(shown.view->source()->viewport(), Qt::LeftButton);
    EXPECT_FALSE(shown.view->lit());
    EXPECT_TRUE(shown.view->source()->extraSelections().isEmpty());
}

// The reader's place survives the file being read again, and an editor's
// place is taken up to the line.
TEST(TextFileView, ThePlaceIsKeptOnAReloadAndTakenFromTheEditor)
{
    Shown shown(QStringLiteral("place.txt"), numbered(190));
    ASSERT_TRUE(shown.loaded());
    QScrollBar* bar = shown.view->source()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 100; }));
    bar->setValue(90);
    ASSERT_TRUE(test::writeFile(shown.path, numbered(195)));
    shown.view->reload();
    ASSERT_TRUE(waitUntil([&] { return shown.view->lineCountText() == QStringLiteral("195 lines"); }));
    EXPECT_EQ(bar->value(), 90);

    // An editor left off with line 120 three lines below the top.
    FileEdit edit;
    edit.prepareSettings(shown.node.id);
    const double step = shown.view->source()->lineHeight();
    edit.leftSpot = FileEdit::Spot{120, 4.4 + 3 * step};
    TextFileView::Inputs inputs{shown.path, QStringLiteral("place.txt"), QStringLiteral("text/plain"), false,
                                shown.node.id, std::nullopt};
    auto other = std::make_unique<TextFileView>(inputs, &edit);
    other->resize(760, 460);
    other->show();
    ASSERT_TRUE(waitUntil([&] { return other->loaded() && other->source()->verticalScrollBar()->value() > 0; }));
    EXPECT_EQ(other->source()->verticalScrollBar()->value(), 119 - 3);
    EXPECT_EQ(other->topSpot()->line, 117);
}
