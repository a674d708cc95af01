#include "viewers/PDFTestSupport.h"
#include "library/VouchedPlaces.h"
#include "support/DrawnText.h"
#include "support/NamedChild.h"
#include "support/Scoped.h"
#include "support/ShownTip.h"
#include "support/StillShot.h"
#include "support/SourcePlaces.h"

#include "sketch/FileSketch.h"
#include "sketch/SketchPageView.h"
#include "viewers/documents/DocFind.h"
#include "viewers/documents/DocumentView.h"
#include "viewers/documents/QuickLookDocument.h"
#include "viewers/screen/ViewerPDFPane.h"
#include "viewers/FileEdit.h"
#include "viewers/text/SaveNote.h"
#include "interface/MenuCenter.h"
#include "viewers/pictures/ImageFileView.h"
#include "viewers/documents/SpreadsheetView.h"
#include "viewers/documents/SheetTable.h"
#include "viewers/text/MarkdownEditView.h"
#include "viewers/text/MarkdownKeys.h"
#include "viewers/text/MarkdownRows.h"
#include "viewers/text/CodeTextView.h"
#include "viewers/text/TextEditView.h"
#include "viewers/text/TextFileView.h"
#include "library/Library.h"
#include "viewers/FileOpener.h"
#include "viewers/OpenWith.h"
#include "viewers/pdf/PDFFind.h"
#include "viewers/pdf/PDFPagesView.h"
#include "viewers/pdf/PDFTextPick.h"
#include <poppler-qt6.h>
#include <QMouseEvent>
#include <QScrollBar>
#include "interface/FindBar.h"
#include "interface/FindBarChrome.h"
#include "interface/Glass.h"
#include "interface/Presence.h"
#include "viewers/PreviewUnavailable.h"
#include "interface/Buttons.h"
#include "viewers/Viewer.h"
#include "viewers/screen/ViewerKeys.h"
#include "viewers/screen/ViewerScreen.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>
#include <QVariantAnimation>
#include <QApplication>
#include <QClipboard>
#include "interface/Toasts.h"
#include "platform/ByteSize.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "sketch/Ink.h"
#include <QMap>
#include <gtest/gtest.h>

using namespace corbelia;
using test::shotPath;

namespace {

Node linkedNode(const QString& id, const QString& path)
{
    Node node;
    node.id = id;
    node.title = QFileInfo(path).fileName();
    node.path = path;
    VouchedPlaces::vouch({*node.path}); // linked on this computer
    return node;
}

// A file item outside the library whose file holds `bytes`.
Node writtenFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder.filePath(name);
    test::writeFile(path, bytes);
    Node node = linkedNode(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(), path);
    node.kind = NodeKind::file;
    node.byteSize = bytes.size();
    return node;
}

struct Screen {
    FileEdit edit;
    FileSketch sketch;
    std::unique_ptr<ViewerScreen> view;
    Screen(const Node& node, bool embedded, QSize size)
    {
        view = std::make_unique<ViewerScreen>(
            Library::shared(), ViewerScreen::Options{node, embedded, false, std::nullopt}, &edit, &sketch);
        view->pdf().reduceMotion = [] { return true; };
        view->resize(size);
        view->show();
    }
    bool waitPDF()
    {
        return test::waitUntil(
            [this] {
                if (!view->pdf().loaded() || !view->pdfView()) return false;
                PDFPagesView* pages = view->pdfView()->pagesView();
                view->grab();
                for (int page : pages->visiblePages())
                    if (!pages->pageDrawnLive(page)) return false;
                // Cover pictures lie over the live pages for their hold.
                for (SketchPageView* overlay : view->pdfView()->overlayViews())
                    if (test::coverShown(*overlay)) return false;
                // A full-window screen has grown in.
                if (auto* opening = view->content()->findChild<Presence*>(QString(), Qt::FindDirectChildrenOnly))
                    if (opening->moving()) return false;
                return true;
            },
            std::chrono::seconds(30));
    }
    QImage shoot(const QString& name)
    {
        // A shot shows the screen at rest: buttons that fade in and the tool
        // pill's glide have ended (an animation that never ends only delays it).
        test::waitUntil(
            [this] {
                for (Presence* presence : view->findChildren<Presence*>())
                    if (presence->moving()) return false;
                for (QVariantAnimation* glide : view->findChildren<QVariantAnimation*>())
                    if (glide->state() == QAbstractAnimation::Running) return false;
                return true;
            },
            std::chrono::seconds(2));
        const QImage image = view->grab().toImage();
        image.save(shotPath(name));
        return image;
    }
};

template <typename T>
std::vector<T*> visibleChildren(QWidget* root)
{
    std::vector<T*> list;
    for (T* child : root->findChildren<T*>())
        if (child->isVisible()) list.push_back(child);
    return list;
}

// What the first button of a panel says to a screen reader ("Locate…" when
// there is one), or none.
QString firstButtonName(QWidget& panel)
{
    const auto buttons = visibleChildren<AccentButton>(&panel);
    return buttons.empty() ? QString() : buttons.front()->accessibleName();
}

// The symbol each shown button of a panel carries before its title, by the
// button's name.
QMap<QString, QString> buttonSymbols(QWidget& panel)
{
    QMap<QString, QString> symbols;
    for (const AccentButton* button : visibleChildren<AccentButton>(&panel))
        symbols.insert(button->accessibleName(), button->icon());
    return symbols;
}

} // namespace

// "Open in its app" with no application known for the file leaves it to
// the system, which opens it as a double click would.
TEST(ViewerScreenShots, OpenInItsAppWithoutAKnownAppAsksTheSystem)
{
    QTemporaryDir folder;
    const Node node = writtenFile(folder, QStringLiteral("Mystery.zzqq"), "bytes");
    Screen screen(node, true, {900, 600});
    test::FileOpener opener;
    auto* button = test::shownNamed<QAbstractButton>(*screen.view, QStringLiteral("Open in its app"));
    ASSERT_TRUE(button);
    button->click();
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(*node.path)});
}

TEST(ViewerScreenShots, APDFFullWindowAndInAPane)
{
    Screen full(linkedNode(QStringLiteral("pdf-full"), test::fixture("text.pdf")), false, {1200, 800});
    ASSERT_TRUE(full.waitPDF());
    EXPECT_TRUE(qobject_cast<ViewerPDFPane*>(full.view->content()));
    const QImage shot = full.shoot(QStringLiteral("viewer-pdf-full"));
    // Grey ground at the sides, a white page in the middle, dark text on it.
    EXPECT_EQ(shot.pixelColor(5, shot.height() / 2), QColor(244, 244, 247));
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 120).lightness(), 255);
    EXPECT_NEAR(full.view->pdf().scale(), (1200 - 52.8) / 595.304, 1e-3) << "fitted to the width";

    Screen pane(linkedNode(QStringLiteral("pdf-pane"), test::fixture("text.pdf")), true, {560, 700});
    ASSERT_TRUE(pane.waitPDF());
    pane.shoot(QStringLiteral("viewer-pdf-pane"));
    EXPECT_EQ(pane.view->moreMenuID(), QStringLiteral("file-more:pdf-pane"));
    EXPECT_EQ(full.view->moreMenuID(), QStringLiteral("file-more"));

    // The keys go back to the full-window viewer, never to a pane's, and to
    // none once it has gone.
    ViewerKeys::shared().focus(&pane.edit);
    EXPECT_EQ(ViewerKeys::shared().focused(), &pane.view->keys());
    ViewerKeys::shared().focusFullWindow();
    EXPECT_EQ(ViewerKeys::shared().focused(), &full.view->keys());
    EXPECT_EQ(ViewerKeys::shared().paneEdit(QStringLiteral("pdf-pane")), nullptr) << "the pane's session is not editing";
    full.view.reset();
    ViewerKeys::shared().focusFullWindow();
    EXPECT_EQ(ViewerKeys::shared().focused(), nullptr);
}

TEST(ViewerScreenShots, TheFindBarOverAPDF)
{
    Screen full(linkedNode(QStringLiteral("pdf-find"), test::fixture("text.pdf")), false, {1200, 800});
    ASSERT_TRUE(full.waitPDF());
    QKeyEvent find(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, QStringLiteral("f"));
    QCoreApplication::sendEvent(full.view->pdfView()->pagesView(), &find);
    PDFFind& model = full.view->pdf().find();
    ASSERT_TRUE(model.isOpen());
    full.view->findBar()->chrome()->field()->setText(QStringLiteral("lazy dog"));
    model.setQuery(QStringLiteral("lazy dog"));
    ASSERT_TRUE(test::waitUntil([&] { return !model.searchPending() && !model.searching() && model.finished(); },
                                std::chrono::seconds(30)));
    EXPECT_GT(model.count(), 10);
    EXPECT_EQ(full.view->findBar()->spokenCount(), QStringLiteral("1 of %1").arg(model.count()));
    EXPECT_EQ(full.view->findBar()->countText(), QStringLiteral("1/%1").arg(model.count()));
    const QRect bar = full.view->findBar()->geometry();
    EXPECT_EQ(bar.top(), 66);
    EXPECT_EQ(full.view->width() - bar.right() - 1, 13);
    ASSERT_TRUE(full.waitPDF());
    PDFPagesView* pages = full.view->pdfView()->pagesView();
    // The bar grew in from its top right corner and now stands still.
    auto* presence = full.view->findBar()->findChild<Presence*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(presence);
    ASSERT_TRUE(test::waitUntil([&] { return !presence->moving(); }));
    EXPECT_EQ(presence->opacity(), 1);
    EXPECT_EQ(presence->scale(), 1);
    const QImage shot = full.shoot(QStringLiteral("viewer-pdf-find"));
    // The current match is painted orange over the page, every other one
    // in sight yellow.
    const PDFSelection& current = model.matches().front();
    const QPoint middle = pages->mapTo(full.view.get(), pages->convertRectFromPage(current.bounds(), current.page).center().toPoint());
    const QColor painted = shot.pixelColor(middle);
    EXPECT_GT(painted.red(), painted.blue() + 40) << painted.name().toStdString();
    EXPECT_TRUE(test::litAsCurrent(painted)) << painted.name().toStdString();
    int inSight = 0;
    for (size_t i = 1; i < model.matches().size(); ++i)
        if (const std::optional<QColor> other = test::paintedAt(*pages, model.matches()[i])) {
            ++inSight;
            EXPECT_TRUE(test::litAsMatch(*other)) << i << ": " << other->name().toStdString();
        }
    EXPECT_GT(inSight, 0);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(full.view.get(), &escape);
    EXPECT_FALSE(model.isOpen());
    // It shrinks away into the same corner, taking no keys on its way out.
    EXPECT_FALSE(full.view->findBar()->isEnabled());
    EXPECT_TRUE(test::waitUntil([&] { return full.view->findBar()->isHidden(); }));
    // Opened again it comes back whole.
    model.open();
    EXPECT_TRUE(full.view->findBar()->isVisible());
    EXPECT_TRUE(full.view->findBar()->isEnabled());
    EXPECT_TRUE(test::waitUntil([&] { return !presence->moving() && presence->opacity() == 1; }));
}

TEST(ViewerScreenShots, APendingPhraseIsFoundOnceTheFullWindowPDFLoads)
{
    const Node node = linkedNode(QStringLiteral("pdf-pending"), test::fixture("text.pdf"));
    Viewer::shared().open(node, std::nullopt, QStringLiteral("  naive  "), std::nullopt, true, true);
    Screen full(node, false, {1000, 700});
    Screen pane(node, true, {500, 700});
    ASSERT_TRUE(full.waitPDF());
    ASSERT_TRUE(pane.waitPDF());
    EXPECT_TRUE(full.view->pdf().find().isOpen());
    EXPECT_EQ(full.view->pdf().find().query(), QStringLiteral("naive"));
    EXPECT_FALSE(pane.view->pdf().find().isOpen()) << "a pane does not take the viewer's phrase";
    Viewer::shared().close();
}

TEST(ViewerScreenShots, MissingDamagedAndUnpreviewableFiles)
{
    QTemporaryDir folder;
    const QString gone = QDir::homePath() + QStringLiteral("/Projects/gone.pdf");
    Screen missing(linkedNode(QStringLiteral("gone"), gone), false, {1000, 700});
    const auto panels = visibleChildren<PreviewUnavailable>(missing.view.get());
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(firstButtonName(*panels.front()), QStringLiteral("Locate…"));
    EXPECT_EQ(buttonSymbols(*panels.front()).value(QStringLiteral("Locate…")), QStringLiteral("magnifyingglass"));
    bool saysWhere = false;
    for (QLabel* label : missing.view->findChildren<QLabel*>())
        saysWhere = saysWhere || label->text().startsWith(QStringLiteral("It was in ~/Projects. "));
    EXPECT_TRUE(saysWhere);
    missing.shoot(QStringLiteral("viewer-missing"));

    Node inside = linkedNode(QStringLiteral("inside"), QStringLiteral("Papers/gone.pdf"));
    EXPECT_EQ(ViewerScreen::missingMessage(inside, QStringLiteral("/lib/Papers/gone.pdf")),
              QStringLiteral("Its copy in this library is missing."));
    Node none = inside;
    none.path.reset();
    Screen notHere(none, true, {600, 400});
    EXPECT_TRUE(test::shownLabel(*notHere.view, QStringLiteral("This file isn’t on this computer.")));

    const QString zip = folder.filePath(QStringLiteral("bundle.zip"));
    test::writeFile(zip, "PK\x05\x06" + QByteArray(18, '\0'));
    Screen unknown(linkedNode(QStringLiteral("zip"), zip), false, {1000, 700});
    const auto noPreview = visibleChildren<PreviewUnavailable>(unknown.view.get());
    ASSERT_EQ(noPreview.size(), 1u);
    EXPECT_TRUE(firstButtonName(*noPreview.front()).startsWith(QStringLiteral("Open in ")));
    EXPECT_EQ(buttonSymbols(*noPreview.front()).value(firstButtonName(*noPreview.front())),
              QStringLiteral("arrow.up.right.square"));
    unknown.shoot(QStringLiteral("viewer-no-preview"));

    const QString cut = folder.filePath(QStringLiteral("empty.pdf"));
    test::writeFile(cut, QByteArray());
    Screen damaged(linkedNode(QStringLiteral("empty"), cut), false, {1000, 700});
    ASSERT_TRUE(test::waitUntil([&] { return damaged.view->pdf().failed(); }, std::chrono::seconds(20)));
    QCoreApplication::processEvents();
    EXPECT_EQ(visibleChildren<PreviewUnavailable>(damaged.view.get()).size(), 1u);
    damaged.shoot(QStringLiteral("viewer-pdf-failed"));
    EXPECT_EQ(QFileInfo(cut).size(), 0);
}

TEST(ViewerScreenShots, DownloadsCopyTheFileUnderAFreeName)
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QDir(downloads).removeRecursively();
    Node node = linkedNode(QStringLiteral("dl"), test::fixture("grey.pdf"));
    node.title = QStringLiteral("Q3/Q4: plan");
    Screen screen(node, true, {500, 500});
    QStringList written;
    QObject::connect(screen.view.get(), &ViewerScreen::downloaded, [&](const QString& path) { written << path; });
    screen.view->download();
    ASSERT_TRUE(test::waitUntil([&] { return written.size() == 1; }));
    screen.view->download();
    ASSERT_TRUE(test::waitUntil([&] { return written.size() == 2; }));
    written.sort();
    EXPECT_EQ(QFileInfo(written[0]).fileName(), QStringLiteral("Q3-Q4- plan (1).pdf"));
    EXPECT_EQ(QFileInfo(written[1]).fileName(), QStringLiteral("Q3-Q4- plan.pdf"));
    EXPECT_EQ(test::readFile(written[1]), test::readFile(test::fixture("grey.pdf")));
}

TEST(OpenWithApps, TheProgramGetsTheFileAsOneArgument)
{
    // A desktop entry of our own whose program writes down what it was given.
    QTemporaryDir folder;
    const QString apps = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/applications");
    QDir().mkpath(apps);
    const QString record = folder.filePath(QStringLiteral("args.txt"));
    const QString program = folder.filePath(QStringLiteral("record.sh"));
    test::writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.toUtf8() + "'\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    test::writeFile(apps + QStringLiteral("/recorder-test.desktop"),
                    "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + program.toUtf8() +
                        " %f\nMimeType=application/pdf;\n");
    const QString awkward = folder.filePath(QStringLiteral("a file; rm -rf $HOME `x` 'q'.pdf"));
    QFile::copy(test::fixture("grey.pdf"), awkward);
    ASSERT_TRUE(OpenWith::open(awkward, {QStringLiteral("recorder-test.desktop"), QStringLiteral("Recorder")}));
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(record).size() > 0; }, std::chrono::seconds(10)));
    const QStringList lines = QString::fromUtf8(test::readFile(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("1"));
    EXPECT_EQ(lines[1], awkward);
    EXPECT_EQ(OpenWith::label(std::nullopt), QStringLiteral("Open in its app"));
    EXPECT_EQ(OpenWith::label(OpenWith::App{QStringLiteral("x.desktop"), QStringLiteral("Papers")}),
              QStringLiteral("Open in Papers"));
}

TEST(ViewerScreenShots, TheFindKeysReachADocumentOnceItCanBeSearched)
{
    QTemporaryDir dir;
    const QString rtf = dir.filePath("letter.rtf");
    ASSERT_TRUE(test::writeFile(rtf, "{\\rtf1\\ansi Dear reader,\\par A heron stood still.\\par Another heron flew.\\par}"));
    // Narrow: the document reflows in our own view, which finds.
    Screen full(linkedNode(QStringLiteral("doc-find"), rtf), false, {700, 600});
    auto* document = qobject_cast<DocumentView*>(full.view->content());
    ASSERT_TRUE(document);
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(full.view->content(), &event);
    };
    // The find bar over the document; one on its way out takes no keys.
    const auto bar = [&]() -> FindBar* {
        for (FindBar* shown : document->findChildren<FindBar*>())
            if (shown->isEnabled()) return shown;
        return nullptr;
    };
    ASSERT_TRUE(test::waitUntil(
        [&] {
            press(Qt::Key_F, Qt::ControlModifier, QStringLiteral("f"));
            return bar() != nullptr;
        },
        std::chrono::seconds(20)));
    QTest::keyClicks(bar()->chrome()->field(), QStringLiteral("heron"));
    // The preview reads this file as one block of text: one row holds both.
    ASSERT_TRUE(test::waitUntil([&] { return bar()->countText() == QStringLiteral("1/1"); }))
        << bar()->countText().toStdString();
    EXPECT_EQ(bar()->spokenCount(), QStringLiteral("1 of 1"));
    press(Qt::Key_G, Qt::ControlModifier, QStringLiteral("g"));
    EXPECT_EQ(bar()->countText(), QStringLiteral("1/1"));
    press(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("G"));
    EXPECT_EQ(bar()->countText(), QStringLiteral("1/1"));
    EXPECT_TRUE(document->lit());
    press(Qt::Key_Escape, Qt::NoModifier, QString());
    EXPECT_FALSE(bar());
    EXPECT_FALSE(document->lit());
}

// Editing a Markdown file shows it as a page; the header's switch turns to
// its source and back, but not while edits are unsaved.
TEST(ViewerScreenShots, AMarkdownFileIsEditedAsAPageOrAsItsSource)
{
    QTemporaryDir folder;
    const Node node = writtenFile(folder, QStringLiteral("Notes.md"), "# Notes\n\nSome text.\n");
    Screen screen(node, false, {1000, 700});
    // The switch is a button of the header's cluster while editing only; it
    // is made anew when its words change.
    auto toggle = [&] {
        auto* source = test::shownNamed<GlassTextButton>(*screen.view, QStringLiteral("Source"));
        return source ? source : test::shownNamed<GlassTextButton>(*screen.view, QStringLiteral("Rendered"));
    };
    EXPECT_FALSE(toggle());
    // The words of the app's tooltip shown over the switch, as the pointer
    // rests on it.
    const auto shownTip = [&](QWidget& control) {
        EXPECT_TRUE(test::waitForStill(*screen.view)) << "the screen settles first";
        const std::optional<TooltipCenter::Tip> tip = test::tipShownOver(control);
        return tip ? tip->label : QStringLiteral("(no tip shown)");
    };

    screen.edit.beginEditing();
    ASSERT_TRUE(test::waitUntil([&] {
        auto* page = screen.view->findChild<MarkdownEditView*>();
        return page && page->ready() && screen.edit.editorShown();
    }));
    ASSERT_TRUE(toggle());
    EXPECT_TRUE(toggle()->isVisible());
    EXPECT_EQ(toggle()->title(), QStringLiteral("Source"));
    EXPECT_EQ(shownTip(*toggle()), QStringLiteral("Edit the Markdown source"));
    screen.shoot(QStringLiteral("viewer-markdown-page"));

    screen.edit.setDirty(true);
    EXPECT_FALSE(toggle()->isEnabled());
    EXPECT_EQ(shownTip(*toggle()), QStringLiteral("Save first to switch"));
    screen.edit.setDirty(false);

    toggle()->click();
    ASSERT_TRUE(test::waitUntil([&] { return screen.view->findChild<TextEditView*>() != nullptr; }));
    EXPECT_FALSE(screen.view->findChild<MarkdownEditView*>());
    ASSERT_TRUE(toggle());
    EXPECT_EQ(toggle()->title(), QStringLiteral("Rendered"));
    EXPECT_EQ(shownTip(*toggle()), QStringLiteral("Edit as it reads"));
    screen.edit.end();
}

// The header names the file with its glyph and facts, and gives up the facts
// and then the glyph as a pane narrows; the name is cut in the middle.
TEST(ViewerScreenShots, TheHeaderFitsItsRowAndTheContentHasAMenu)
{
    QTemporaryDir folder;
    const Node node = writtenFile(folder, QStringLiteral("A rather long name for a quarterly report.txt"), "Some text.\n");
    Screen wide(node, false, {1000, 700});
    EXPECT_TRUE(wide.view->detailsLabel()->isVisible());
    EXPECT_EQ(wide.view->detailsLabel()->text(), QStringLiteral("TXT · ") + formatByteSize(11));
    EXPECT_TRUE(wide.view->fileGlyph()->isVisible());
    EXPECT_EQ(wide.view->titleLabel()->text(), QStringLiteral("A rather long name for a quarterly report.txt"));
    wide.shoot(QStringLiteral("viewer-header-wide"));

    Screen pane(node, true, {360, 500});
    EXPECT_FALSE(pane.view->detailsLabel()->isVisible());
    EXPECT_FALSE(pane.view->fileGlyph()->isVisible());
    EXPECT_TRUE(pane.view->titleLabel()->text().contains(QChar(0x2026)));
    EXPECT_EQ(pane.view->titleLabel()->toolTip(), QStringLiteral("A rather long name for a quarterly report.txt"));
    pane.shoot(QStringLiteral("viewer-header-pane"));

    // The content's menu: open with, show in files, download, in that order.
    const std::vector<MenuEntry> entries = wide.view->contextMenuItems(QPoint(-1, -1));
    QStringList titles;
    for (const MenuEntry& entry : entries)
        if (entry.kind == MenuEntry::Kind::item) titles << entry.item.title;
    ASSERT_GE(titles.size(), 2);
    EXPECT_EQ(titles.mid(titles.size() - 2), (QStringList{QStringLiteral("Show in Files"), QStringLiteral("Download")}));
    EXPECT_FALSE(titles.contains(QStringLiteral("Copy text"))) << "a text file has no document text to copy";
}

// "Copy text" puts a document's readable text on the clipboard and says so;
// a document with no text to read says that instead.
TEST(ViewerScreenShots, CopyTextTakesTheDocumentsTextOrSaysWhyNot)
{
    QTemporaryDir folder;
    const Node word = writtenFile(folder, QStringLiteral("Report.docx"),
                                  test::readFile(test::sourcePath(u"tests/office/fixtures/npm-docx-features.docx")));
    Screen screen(word, true, {700, 500});
    MenuItem copy;
    for (const MenuEntry& entry : screen.view->contextMenuItems(QPoint(-1, -1)))
        if (entry.kind == MenuEntry::Kind::item && entry.item.title == QStringLiteral("Copy text")) copy = entry.item;
    ASSERT_TRUE(copy.action);
    EXPECT_EQ(copy.icon, QStringLiteral("text.document"));
    QApplication::clipboard()->clear();
    copy.action();
    // The document is read on a worker: the click returns before its text
    // is there, and the window goes on handling events meanwhile.
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    const auto lastToast = [] {
        return Toasts::shared().items().empty() ? QString() : Toasts::shared().items().back().title;
    };
    ASSERT_TRUE(test::waitUntil([&] { return !QApplication::clipboard()->text().isEmpty(); }));
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("Quarterly Report")));
    EXPECT_EQ(lastToast(), QStringLiteral("Text copied"));

    const Node empty = writtenFile(folder, QStringLiteral("Empty.rtf"), "{\\rtf1}");
    Screen blank(empty, true, {700, 500});
    blank.view->copyDocumentText();
    EXPECT_TRUE(test::waitUntil([&] { return lastToast() == QStringLiteral("Couldn’t read this document’s text"); }));
}

// A text file changed on disk shows its new text, on the page the reader
// was at; while it is edited the viewer leaves it to the edit session.
TEST(ViewerScreenShots, AFileChangedOnDiskIsShownAgain)
{
    QTemporaryDir folder;
    const Node node = writtenFile(folder, QStringLiteral("Log.txt"), "first\n");
    Screen screen(node, false, {900, 600});
    auto* text = qobject_cast<TextFileView*>(screen.view->content());
    ASSERT_TRUE(text);
    ASSERT_TRUE(test::waitUntil([&] { return text->text() == QStringLiteral("first\n"); }));
    const QString path = *node.path;
    test::writeFile(path, "second\n");
    ASSERT_TRUE(test::setModified(path, FileEdit::modificationTime(path) + 10));
    Q_EMIT Library::shared().nodesChanged();
    EXPECT_TRUE(test::waitUntil([&] { return text->text() == QStringLiteral("second\n"); }));
}

// The open PDF follows what is asked of it through the viewer: opening it
// again at another page jumps there, asking again for the same page jumps
// back, and a new version of the file is swapped in at the same place.
TEST(ViewerScreenShots, TheOpenPDFFollowsNewPagesAndNewVersions)
{
    QTemporaryDir folder;
    const Node node = writtenFile(folder, QStringLiteral("Six.pdf"), test::MiniPDF::text(6, 10).bytes());
    const QString path = *node.path;
    Viewer& viewer = Viewer::shared();
    viewer.open(node, 1, std::nullopt, std::nullopt, false, true);
    Screen full(node, false, {900, 700});
    ASSERT_TRUE(full.waitPDF());
    PDFPagesView* pages = full.view->pdfView()->pagesView();
    ASSERT_TRUE(test::waitUntil([&] { return PDFState::readingPage(pages) == 1; }));

    viewer.open(node, 4, std::nullopt, std::nullopt, false, true);
    ASSERT_TRUE(test::waitUntil([&] { return PDFState::readingPage(pages) == 4; }));
    test::waitUntil([&] {
        full.view->grab();
        return pages->pageDrawnLive(4);
    });
    full.shoot(QStringLiteral("viewer-pdf-reopened-at-page-5"));
    EXPECT_EQ(full.view->pdf().page(), 5);

    // The same page again: the page did not change, the request count did.
    pages->goToPage(0);
    ASSERT_TRUE(test::waitUntil([&] { return PDFState::readingPage(pages) == 0; }));
    viewer.open(node, 4, std::nullopt, std::nullopt, false, true);
    EXPECT_TRUE(test::waitUntil([&] { return PDFState::readingPage(pages) == 4; }));

    // Eight pages now: the new document takes the old one's place.
    test::writeFile(path, test::MiniPDF::text(8, 10).bytes());
    ASSERT_TRUE(test::setModified(path, FileEdit::modificationTime(path) + 10));
    Q_EMIT Library::shared().nodesChanged();
    EXPECT_TRUE(test::waitUntil([&] { return pages->pageCount() == 8; }, std::chrono::seconds(30)));
    EXPECT_EQ(full.view->pdfView(), full.view->content()->findChild<PDFKitView*>()) << "swapped, not rebuilt";
    viewer.close();
}

// A new phrase for the open document reveals it: the view is built afresh
// for a changed phrase, and for the same phrase asked again.
TEST(ViewerScreenShots, ANewPhraseForTheOpenTextFileIsRevealed)
{
    QTemporaryDir folder;
    const Node node = writtenFile(folder, QStringLiteral("Notes.txt"), "alpha\nbeta\ngamma\n");
    Viewer& viewer = Viewer::shared();
    viewer.open(node, std::nullopt, QStringLiteral("beta"), std::nullopt, false, true);
    Screen full(node, false, {900, 600});
    QPointer<QWidget> first = full.view->content();
    ASSERT_TRUE(qobject_cast<TextFileView*>(first.data()));

    viewer.open(node, std::nullopt, QStringLiteral("gamma"), std::nullopt, false, true);
    ASSERT_TRUE(test::waitUntil([&] { return !first; }));
    auto* second = qobject_cast<TextFileView*>(full.view->content());
    ASSERT_TRUE(second);
    QPointer<QWidget> shown = second;
    viewer.open(node, std::nullopt, QStringLiteral("gamma"), std::nullopt, false, true);
    EXPECT_TRUE(test::waitUntil([&] { return !shown; })) << "the same phrase asked again";

    // Anything else asked of another item leaves this view alone.
    shown = full.view->content();
    Node other = node;
    other.id = QStringLiteral("another");
    viewer.open(other, 2, QStringLiteral("beta"), std::nullopt, false, true);
    QTest::qWait(50);
    EXPECT_TRUE(shown);
    viewer.close();
}

// A file changed on disk reaches the picture, sheet and slide viewers too.
TEST(ViewerScreenShots, EveryViewerTakesANewVersionOfItsFile)
{
    QTemporaryDir folder;
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(folder.filePath("Picture.png")));
    Node picture = linkedNode(QUuid::createUuid().toString(QUuid::WithoutBraces), folder.filePath("Picture.png"));
    picture.kind = NodeKind::file;
    Screen screen(picture, true, {700, 500});
    auto* view = qobject_cast<ImageFileView*>(screen.view->content());
    ASSERT_TRUE(view);
    ASSERT_TRUE(test::waitUntil([&] { return view->natural() == QSizeF(40, 30); }));
    QImage blue(80, 20, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(*picture.path));
    ASSERT_TRUE(test::setModified(*picture.path, FileEdit::modificationTime(*picture.path) + 10));
    Q_EMIT Library::shared().nodesChanged();
    EXPECT_TRUE(test::waitUntil([&] { return view->natural() == QSizeF(80, 20); }));
    EXPECT_EQ(screen.view->content(), view) << "the same view, given the new version";

    const Node sheet = writtenFile(folder, QStringLiteral("Table.csv"), "a,b\n1,2\n");
    Screen table(sheet, true, {700, 500});
    auto* cells = qobject_cast<SpreadsheetView*>(table.view->content());
    ASSERT_TRUE(cells);
    auto rows = [&] { return cells->sheet() ? cells->sheet()->rows.size() : size_t(0); };
    ASSERT_TRUE(test::waitUntil([&] { return rows() == 2; }));
    test::writeFile(*sheet.path, "a,b\n1,2\n3,4\n5,6\n");
    ASSERT_TRUE(test::setModified(*sheet.path, FileEdit::modificationTime(*sheet.path) + 10));
    Q_EMIT Library::shared().nodesChanged();
    EXPECT_TRUE(test::waitUntil([&] { return rows() == 4; }));
}

// Right-clicking a spreadsheet's cell opens the viewer's menu, led by the
// cell's rows.
TEST(ViewerScreenShots, ASheetsMenuLeadsWithTheCellUnderThePointer)
{
    QTemporaryDir folder;
    const Node node = writtenFile(folder, QStringLiteral("Prices.csv"), "item,price\napple,3\npear,4\n");
    Screen screen(node, true, {800, 500});
    auto* view = qobject_cast<SpreadsheetView*>(screen.view->content());
    ASSERT_TRUE(view);
    ASSERT_TRUE(test::waitUntil([&] { return view->findChild<SheetTable*>() != nullptr; }));
    auto* table = view->findChild<SheetTable*>();
    QPoint cell;
    for (int y = 0; y < table->viewport()->height() && cell.isNull(); ++y)
        for (int x = 0; x < table->viewport()->width(); ++x)
            if (const auto at = table->cellAt(QPointF(x, y)); at && at->first == 1 && at->second == 1) {
                cell = QPoint(x + 3, y + 3);
                break;
            }
    ASSERT_FALSE(cell.isNull());
    QContextMenuEvent click(QContextMenuEvent::Mouse, cell, table->viewport()->mapToGlobal(cell));
    QCoreApplication::sendEvent(table->viewport(), &click);
    MenuCenter& menus = MenuCenter::shared();
    ASSERT_TRUE(menus.isOpen(screen.view->moreMenuID() + QStringLiteral("-context")));
    QStringList titles;
    for (const MenuEntry& entry : menus.current()->entries)
        if (entry.kind == MenuEntry::Kind::item) titles << entry.item.title;
    ASSERT_GE(titles.size(), 3);
    EXPECT_EQ(titles.mid(0, 2), (QStringList{QStringLiteral("Copy cell"), QStringLiteral("Copy row")}));
    EXPECT_TRUE(titles.contains(QStringLiteral("Download")));
    QApplication::clipboard()->clear();
    menus.current()->entries.front().item.action();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("3"));
    menus.close();
}

// Turned to editing, a file keeps showing what the reader was on: the
// reading view stays over the editor until the editor stands there too, so
// the file never shows empty or jumping from its top. Plain text opens in
// the source editor, rendered Markdown in the page editor.
TEST(ViewerScreenShots, TheReadingViewCoversTheEditorUntilItStandsWhereTheReaderWas)
{
    struct Case {
        const char* name;
        QString file;
        QByteArray bytes;
        QString readerText; // how the reader's place starts, as painted
        QString topText;    // the start of the file, out of sight there
    };
    QByteArray lines, markdown = "# Guide\n\n";
    for (int i = 0; i < 190; ++i) lines += "line " + QByteArray::number(i) + "\n";
    for (int i = 1; i <= 80; ++i)
        markdown += "## Part " + QByteArray::number(i) + "\n\nParagraph number " + QByteArray::number(i) +
                    " says something.\n\n";
    const std::vector<Case> cases{
        {"text", QStringLiteral("Long.txt"), lines, QStringLiteral("line 90"), QStringLiteral("line 0")},
        {"markdown", QStringLiteral("Long.md"), markdown, QStringLiteral("Paragraph number 40 "),
         QStringLiteral("Guide")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const Node node = writtenFile(folder, c.file, c.bytes);
        Screen screen(node, true, {900, 600});
        TextFileView* reading = nullptr;
        MarkdownRows* rows = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            reading = qobject_cast<TextFileView*>(screen.view->content());
            if (!reading || !reading->loaded()) return false;
            rows = reading->findChild<MarkdownRows*>();
            if (rows) return rows->isVisible() && !rows->keys().empty();
            return reading->source() && reading->source()->verticalScrollBar()->maximum() > 100;
        }));
        if (rows) {
            const auto& keys = rows->keys();
            const QString key = MarkdownKeys::paragraphKey(c.readerText);
            const auto found = std::find_if(keys.begin(), keys.end(), [&](const QString& k) { return k.startsWith(key); });
            ASSERT_NE(found, keys.end());
            rows->showRow(int(found - keys.begin()), 0);
        } else {
            reading->source()->verticalScrollBar()->setValue(90);
        }
        const auto shows = [](const QStringList& painted, const QString& text) {
            return std::any_of(painted.begin(), painted.end(), [&](const QString& p) { return p.startsWith(text); });
        };
        ASSERT_TRUE(test::waitUntil([&] { return shows(test::drawnTexts(*screen.view), c.readerText); }));
        const QPoint middle = screen.view->rect().center();

        screen.view->beginEditing();
        ASSERT_TRUE(screen.edit.editing());
        std::optional<QStringList> lost;
        bool covered = false;
        ASSERT_TRUE(test::waitUntil([&] {
            const QStringList painted = test::drawnTexts(*screen.view);
            if (!shows(painted, c.readerText) && !lost) lost = painted;
            const QList<TextFileView*> views = screen.view->findChildren<TextFileView*>();
            const bool readingShown = std::any_of(views.begin(), views.end(), [](QWidget* w) { return w->isVisible(); });
            if (readingShown) {
                QWidget* under = screen.view->childAt(middle);
                covered = covered || std::any_of(views.begin(), views.end(), [&](QWidget* w) { return w->isAncestorOf(under); });
            }
            QWidget* editor = screen.view->content();
            return editor && (qobject_cast<TextEditView*>(editor) || qobject_cast<MarkdownEditView*>(editor)) &&
                   screen.edit.editorShown() && !readingShown;
        }, std::chrono::seconds(15)));
        EXPECT_FALSE(lost) << "painted meanwhile: " << lost->mid(0, 6).join(u", ").toStdString();
        EXPECT_TRUE(covered) << "the reading view lay over the editor while it opened";
        const QStringList painted = test::drawnTexts(*screen.view);
        EXPECT_TRUE(shows(painted, c.readerText));
        EXPECT_FALSE(shows(painted, c.topText));
        QWidget* keys = QApplication::focusWidget();
        EXPECT_TRUE(keys && screen.view->content()->isAncestorOf(keys)) << "typing goes into the editor";
        screen.shoot(QStringLiteral("viewer-%1-editor-at-the-reading-place").arg(QLatin1String(c.name)));
        screen.edit.end();
    }
}

// An edit session with nothing unsaved takes a file changed on disk; one
// with edits keeps them; a file deleted while edited says so at once and
// can no longer be saved over. The content's menu stays shut meanwhile.
TEST(ViewerScreenShots, AnEditSessionFollowsTheFileOnDisk)
{
    QTemporaryDir folder;
    const Node node = writtenFile(folder, QStringLiteral("Plan.txt"), "one\n");
    const QString path = *node.path;
    Screen screen(node, true, {900, 600});
    screen.edit.beginEditing();
    auto editor = [&]() -> TextEditView* {
        auto* view = qobject_cast<TextEditView*>(screen.view->content());
        return view && view->model() ? view : nullptr;
    };
    ASSERT_TRUE(test::waitUntil([&] { return editor() && screen.edit.base(); }));
    auto changeOnDisk = [&](const QByteArray& bytes) {
        test::writeFile(path, bytes);
        EXPECT_TRUE(test::setModified(path, *screen.edit.base() + 10));
        Q_EMIT Library::shared().nodesChanged();
    };

    changeOnDisk("two\n");
    ASSERT_TRUE(test::waitUntil([&] { return editor() && editor()->model()->saved == QStringLiteral("two\n"); }));
    EXPECT_TRUE(screen.edit.editing());

    // Typed edits are the person's: the file on disk waits for a save.
    ASSERT_TRUE(test::waitUntil([&] { return editor() && editor()->editor(); }));
    TextEditView* typed = editor();
    typed->editor()->setFocus();
    typed->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(typed->editor(), "mine");
    ASSERT_TRUE(screen.edit.isDirty());
    changeOnDisk("three\n");
    QTest::qWait(100);
    EXPECT_EQ(editor(), typed);
    EXPECT_TRUE(typed->editor()->toPlainText().contains(QStringLiteral("mine")));

    // The right-click menu is the editor's while editing.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(200, 200), screen.view->mapToGlobal(QPoint(200, 200)));
    QCoreApplication::sendEvent(screen.view.get(), &click);
    EXPECT_FALSE(MenuCenter::shared().isOpen(screen.view->moreMenuID() + QStringLiteral("-context")));

    ASSERT_TRUE(QFile::remove(path));
    Q_EMIT Library::shared().nodesChanged();
    auto* note = screen.view->findChild<SaveNote*>();
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text().contains(QStringLiteral("deleted or moved"))) << note->text().toStdString();
    QWidget* save = test::shownNamed(*screen.view, QStringLiteral("Save"));
    ASSERT_TRUE(save);
    EXPECT_FALSE(save->isEnabled());
    screen.shoot(QStringLiteral("viewer-edited-file-gone"));
    screen.edit.discard();
    screen.edit.end();
}

// Dragging over a PDF's words picks them; "Copy" leads the content's menu
// and it and Ctrl+C put the words on the clipboard; a click lets go.
TEST(ViewerScreenShots, DraggingOverAPDFPicksItsWordsToCopy)
{
    const Node node = linkedNode(QStringLiteral("pdf-pick"), test::fixture("text.pdf"));
    Screen full(node, false, {1000, 800});
    ASSERT_TRUE(full.waitPDF());
    PDFPagesView* pages = full.view->pdfView()->pagesView();
    std::unique_ptr<Poppler::Page> page = pages->document()->document->page(0);
    ASSERT_TRUE(page);
    const std::vector<PDFTextPick::Word> words = PDFTextPick::words(*page);
    ASSERT_GE(words.size(), 3u);
    QWidget* viewport = pages->viewport();
    auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    const QPointF from = pages->convertFromPage(words[0].box.center(), 0);
    const QPointF to = pages->convertFromPage(words[2].box.center(), 0);
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(pages->currentSelection());
    const PDFSelection picked = *pages->currentSelection();
    EXPECT_EQ(picked.boxes.size(), 3u);
    EXPECT_TRUE(picked.text.startsWith(words[0].text)) << picked.text.toStdString();
    EXPECT_TRUE(picked.text.endsWith(words[2].text)) << picked.text.toStdString();
    full.shoot(QStringLiteral("viewer-pdf-selection"));

    std::vector<MenuEntry> entries = full.view->contextMenuItems(QPoint(-1, -1));
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0].item.title, QStringLiteral("Copy"));
    EXPECT_EQ(entries[1].kind, MenuEntry::Kind::separator);
    EXPECT_EQ(entries[2].item.title, QStringLiteral("Find…"));
    QApplication::clipboard()->clear();
    entries[0].item.action();
    EXPECT_EQ(QApplication::clipboard()->text(), picked.text);
    QApplication::clipboard()->clear();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    QCoreApplication::sendEvent(pages, &copy);
    EXPECT_EQ(QApplication::clipboard()->text(), picked.text);

    mouse(QEvent::MouseButtonPress, to, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(pages->currentSelection());
    EXPECT_EQ(full.view->contextMenuItems(QPoint(-1, -1)).front().item.title, QStringLiteral("Find…"));
}

// The drawings over a PDF take their own keys, and the application's Undo,
// before the viewer does; the driver picks their tools and asks what the
// pointer shows over a page.
TEST(ViewerScreenSketch, TheDrawingsTakeTheirKeysUndoAndTheDriversTools)
{
    const test::ScopedEnvironment driven("CORBELIA_DRIVER", "1");
    // A process takes the driver's console at its first logged line: after
    // an earlier test of this one has logged, only a process of its own
    // started with the driver's setting has it.
    if (test::ranAlone(!logsToConsole())) return;
    ASSERT_TRUE(logsToConsole());
    Screen full(linkedNode(QStringLiteral("pdf-sketch"), test::fixture("text.pdf")), false, {1000, 700});
    ASSERT_TRUE(full.waitPDF());
    ViewerKeys& keys = ViewerKeys::shared();
    ASSERT_EQ(keys.focused(), &full.view->keys());
    ViewerKeys::Entry& entry = full.view->keys();
    FileSketch& sketch = full.sketch;
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        return keys.keyFor(entry, &press);
    };
    auto driver = [](QStringList words) {
        words.prepend(QStringLiteral("viewer"));
        Notifications::shared().post(QStringLiteral("app.corbelia.test-driver-verb"), QVariant(words));
    };

    // Undo and redo: the drawings' steps first, the application's when they have none.
    EXPECT_FALSE(keys.undoSketch(false));
    SketchStroke stroke;
    stroke.points = {{10, 10}, {40, 40}};
    sketch.add(stroke);
    EXPECT_TRUE(keys.undoSketch(false));
    EXPECT_TRUE(sketch.strokes().isEmpty());
    EXPECT_TRUE(key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(sketch.strokes().size(), 1);

    // While drawing, letters pick the tools and Escape leaves drawing mode
    // before it would close the viewer.
    full.view->toggleSketch();
    ASSERT_TRUE(sketch.active());
    EXPECT_TRUE(key(Qt::Key_H, Qt::NoModifier, QStringLiteral("h")));
    EXPECT_EQ(sketch.kit().tool.pen, Ink::PenID::highlighter);
    // A note being typed gets every key but the viewer's own finds and saves.
    const QString note = sketch.addNote(0, 20, 20, 16, QStringLiteral("#111111"));
    EXPECT_FALSE(keys.undoSketch(false)) << "the note's typing has its own undo";
    EXPECT_FALSE(key(Qt::Key_Escape));
    EXPECT_FALSE(key(Qt::Key_E, Qt::NoModifier, QStringLiteral("e")));
    EXPECT_TRUE(sketch.active());
    EXPECT_TRUE(key(Qt::Key_F, Qt::ControlModifier, QStringLiteral("f")));
    EXPECT_TRUE(full.view->pdf().find().isOpen());
    full.view->pdf().find().close();
    sketch.deleteNote(note);
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_FALSE(sketch.active());
    EXPECT_EQ(Viewer::shared().node(), std::nullopt) << "nothing was closed";

    // The driver picks tools by name; a name no pen has picks the pen.
    const struct {
        const char* name;
        std::optional<Ink::PenID> pen;
    } tools[] = {{"eraser", std::nullopt}, {"fountain", Ink::PenID::fountain}, {"crayon", Ink::PenID::pen}};
    for (const auto& t : tools) {
        driver({QStringLiteral("tool"), QString::fromLatin1(t.name)});
        EXPECT_EQ(sketch.kit().tool.pen, t.pen) << t.name;
    }

    // The pointer over a picture: the arrow while looking, a ring as wide
    // as the pen while drawing, an I-beam with the text tool. (The driver
    // asks the first wide window: the PDF's goes first.)
    full.view.reset();
    QTemporaryDir folder;
    Screen shown(writtenFile(folder, QStringLiteral("ink.png"), test::pngOf(400, 300)), false, {1000, 700});
    ASSERT_EQ(keys.focused(), &shown.view->keys());
    SketchPageView* page = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (SketchPageView* candidate : shown.view->findChildren<SketchPageView*>())
            if (candidate->isVisible() && !candidate->visibleRegion().isEmpty()) page = candidate;
        return page != nullptr;
    }));
    const QPoint at = page->mapTo(shown.view.get(), page->visibleRegion().boundingRect().center());
    auto probe = [&] {
        testing::internal::CaptureStderr();
        driver({QStringLiteral("cursor"), QString::number(at.x()), QString::number(at.y())});
        const QString out = QString::fromStdString(testing::internal::GetCapturedStderr());
        for (const QString& line : out.split(u'\n'))
            if (const qsizetype start = line.indexOf(u"viewer cursor"); start >= 0) return line.mid(start).trimmed();
        return out;
    };
    const QString where = QStringLiteral("viewer cursor %1 %2: ").arg(at.x()).arg(at.y());
    EXPECT_TRUE(probe().startsWith(where + QStringLiteral("arrow (ink pages here 1, hit "))) << probe().toStdString();
    FileSketch& ink = shown.sketch;
    driver({QStringLiteral("tool"), QStringLiteral("fountain")});
    ink.setActive(true);
    ASSERT_TRUE(page->takesInk());
    EXPECT_EQ(probe(), where + QStringLiteral("ring 15 (ink pages here 1, hit SketchPageView)"))
        << "the fountain pen is 8 wide: a ring of 8 × 1.1 with 3 to spare on each side";
    driver({QStringLiteral("tool"), QStringLiteral("eraser")});
    EXPECT_EQ(probe(), where + QStringLiteral("ring 37 (ink pages here 1, hit SketchPageView)"));
    ink.setTextTool(true);
    EXPECT_EQ(probe(), where + QStringLiteral("ibeam (ink pages here 1, hit SketchPageView)"));
    testing::internal::CaptureStderr();
    driver({QStringLiteral("cursor"), QStringLiteral("12")});
    EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStderr()).indexOf(u"viewer cursor"), -1)
        << "a probe needs both numbers";
    ink.endTextEditing();
}

// Full-window, an item grows in from where it was opened and then paints
// straight; in a pane it shows at once.
TEST(ViewerScreenShots, AFullWindowItemGrowsInFromWhereItWasOpened)
{
    QTemporaryDir folder;
    const Node node = writtenFile(folder, QStringLiteral("Grows.txt"), "Growing text.\n");
    Viewer::shared().open(node, std::nullopt, std::nullopt, QPointF(100, 50), false, false);
    Screen full(node, false, {1000, 700});
    ASSERT_TRUE(full.view->content());
    auto* presence = full.view->content()->findChild<Presence*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(presence);
    EXPECT_TRUE(presence->moving());
    EXPECT_LT(presence->scale(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return !presence->moving(); }));
    EXPECT_EQ(presence->scale(), 1);
    EXPECT_EQ(presence->opacity(), 1);
    EXPECT_FALSE(full.view->content()->graphicsEffect());
    Screen pane(node, true, {500, 700});
    ASSERT_TRUE(pane.view->content());
    EXPECT_FALSE(pane.view->content()->findChild<Presence*>(QString(), Qt::FindDirectChildrenOnly));
    Viewer::shared().close();
}

// The ground is grey only full-window for an item opened by a route that is
// not a picture; a spreadsheet and a text file lie on it.
TEST(ViewerScreenShots, TheGroundFollowsHowTheItemWasOpened)
{
    QTemporaryDir folder;
    const Node sheet = writtenFile(folder, QStringLiteral("costs.csv"), "a,b\n1,2\n");
    const Node picture = writtenFile(folder, QStringLiteral("dot.png"), test::pngOf(4, 4));
    const Node text = writtenFile(folder, QStringLiteral("notes.txt"), "one line\n");
    const struct {
        const char* name;
        Node node;
        bool embedded;
        bool routed;
        QColor ground;
    } cases[] = {
        {"routed, full-window", sheet, false, true, QColor(247, 247, 247)},
        {"from its card", sheet, false, false, Qt::white},
        {"in a pane", sheet, true, true, Qt::white},
        {"a picture", picture, false, true, Qt::white},
        {"a text file, routed", text, false, true, QColor(247, 247, 247)},
        {"a text file from its card", text, false, false, Qt::white},
    };
    for (const auto& c : cases) {
        Viewer::shared().open(c.node, std::nullopt, std::nullopt, std::nullopt, c.routed, false);
        Screen screen(c.node, c.embedded, {800, 500});
        EXPECT_EQ(screen.view->ground(), c.ground) << c.name;
        if (c.node.id == sheet.id) {
            ASSERT_TRUE(qobject_cast<SpreadsheetView*>(screen.view->content())) << c.name;
            EXPECT_EQ(screen.view->content()->palette().color(QPalette::Window), c.ground) << c.name;
            // Full-window the sheet starts below the floating header's room.
            if (!c.embedded) {
                EXPECT_EQ(screen.view->content()->y(), 70) << c.name;
            }
        }
        if (c.node.id == text.id) {
            // Below the one line, the text and the page under it are on the ground.
            auto* view = qobject_cast<TextFileView*>(screen.view->content());
            ASSERT_TRUE(view) << c.name;
            // Once it has grown in (its fade is an effect on the content).
            ASSERT_TRUE(test::waitUntil([&] { return view->source() && !view->graphicsEffect(); })) << c.name;
            const QImage shot = view->grab().toImage();
            EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() - 30), c.ground) << c.name;
        }
        Viewer::shared().close();
    }
}

// A Word document shows paged while there is room and reflowed when the
// screen is narrow; it switches only outside the band, asking the view
// shown for the reading place to hand on.
TEST(ViewerScreenShots, ADocumentShowsPagedWithRoomAndReflowedWhenNarrow)
{
    test::FakeConverter converter;
    QTemporaryDir folder;
    const Node word = writtenFile(
        folder, QStringLiteral("Wide.docx"),
        test::readFile(test::sourcePath(u"tests/office/fixtures/npm-docx-features.docx")));
    Screen screen(word, false, {1000, 700});
    ViewerScreen& view = *screen.view;
    const auto paged = [&] { return qobject_cast<QuickLookDocument*>(view.content()) != nullptr; };
    const auto reflowed = [&] { return qobject_cast<DocumentView*>(view.content()) != nullptr; };
    EXPECT_TRUE(paged());
    view.resize(740, 700);
    EXPECT_TRUE(paged()) << "inside the band nothing changes";
    int asked = 0;
    view.docPlace().reading = [&](std::function<void(std::optional<double>)> done) {
        ++asked;
        done(0.25);
    };
    view.resize(720, 700);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(reflowed());
    view.resize(740, 700);
    EXPECT_TRUE(reflowed()) << "narrow stays narrow inside the band";
    view.resize(760, 700);
    EXPECT_TRUE(paged());
}
