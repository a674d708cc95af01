// The window suite, shared by its files: one window for the whole suite,
// as the application has one.

#pragma once

#include "app/AppCommands.h"
#include "library/VouchedPlaces.h"
#include "app/AppModel.h"
#include "app/ItemLinks.h"
#include "app/KeyRouting.h"
#include "app/LibraryAlerts.h"
#include "app/ChangeableKeys.h"
#include "app/EditChain.h"
#include "app/NavHistory.h"
#include "app/QuitPageQuestion.h"
#include "app/RootView.h"
#include "canvas/view/CanvasChrome.h"
#include "chrome/SpacePill.h"
#include "interface/MenuCenter.h"
#include "canvas/view/CanvasScreen.h"
#include "panes/ItemDetails.h"
#include "panes/Panes.h"
#include "app/SheetLayer.h"
#include "interface/Glass.h"
#include "interface/ZoomControl.h"
#include "support/SourcePlaces.h"
#include "viewers/pictures/PictureZoom.h"
#include "app/Sheets.h"
#include "app/ShortcutKeys.h"
#include "app/ShortcutsLayer.h"
#include "app/ShortcutsSheet.h"
#include "interface/ToastLayer.h"
#include "app/UndoMenuNames.h"
#include "app/VeilBlur.h"
#include "app/WindowActions.h"
#include "app/WindowConfigurator.h"
#include "canvas/model/CanvasModel.h"
#include "canvas/model/CanvasPasteResponder.h"
#include "canvas/cards/Fans.h"
#include "coworker/Coworker.h"
#include "interface/InterfaceServices.h"
#include "interface/Motion.h"
#include "interface/Presence.h"
#include "interface/SurfaceViews.h"
#include "interface/Toasts.h"
#include "interface/WindowServices.h"
#include "library/Library.h"
#include "library/CanvasHost.h"
#include "library/SQLite.h"
#include "platform/Defaults.h"
#include "platform/DistributedNotifications.h"
#include "platform/UndoManager.h"
#include "pages/document/LinkDialog.h"
#include "pages/document/OpenPages.h"
#include "viewers/screen/UnsavedDialog.h"
#include "interface/Buttons.h"
#include "palette/Palette.h"
#include "palette/PaletteSheet.h"
#include "updates/Updates.h"
#include "support/MiniPDF.h"
#include "support/DrawnText.h"
#include "support/NamedChild.h"
#include "support/PainterWarnings.h"
#include "support/TestSupport.h"
#include "support/TimerWait.h"
#include "AppTestSupport.h"
#include "pages/screen/ScreenTrail.h"
#include "viewers/Viewer.h"
#include "viewers/ViewerServices.h"
#include "viewers/pictures/ImageFileView.h"
#include "viewers/screen/ViewerHeader.h"
#include "viewers/screen/ViewerScreen.h"
#include "viewers/screen/ViewerKeys.h"
#include "viewers/screen/ViewerToolPill.h"
#include "viewers/ViewerFoot.h"
#include "viewers/pdf/PDFControls.h"
#include "viewers/pdf/PDFState.h"
#include "sketch/FileSketch.h"
#include "trash/TrashScreen.h"

#include <QPointer>
#include <QClipboard>
#include <QImage>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QDBusConnection>
#include <QMenuBar>
#include <QMimeData>
#include <QAbstractButton>
#include <QTemporaryDir>
#include <QDir>
#include <QScreen>
#include <cmath>
#include <limits>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineEdit>
#include <QMenuBar>
#include <QTimer>
#include <QMessageBox>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace corbelia::test {


inline void saveShot(QWidget& widget, const QString& name)
{
    QDir().mkpath(test::buildDir() + "/shots");
    widget.grab().save(test::buildDir() + "/shots/" + name + ".png");
}

// One window for the whole file: the application has one.
class WindowTest : public test::WindowSuite {
protected:
    // Opens the page full-window; its text once it has the keyboard, else none.
    static QWidget* openedPageText(const Node& page)
    {
        root->model().setOpenPage(page);
        const auto pageText = [] {
            QWidget* focused = QApplication::focusWidget();
            return focused && QByteArray(focused->metaObject()->className()) == "corbelia::PageTextView" ? focused
                                                                                                          : nullptr;
        };
        return test::waitUntil([&] { return pageText() != nullptr; }) ? pageText() : nullptr;
    }
    // At the size the window configurator gives a first launch.
    static void SetUpTestSuite()
    {
        Defaults::shared().remove(QString::fromLatin1(WindowConfigurator::frameKey));
        root = test::openTestWindow();
    }
    void TearDown() override
    {
        Sheets::shared().close();
        Palette::shared().close();
        Coworker::shared().close();
        Viewer::shared().close();
        root->model().show(std::nullopt);
        // The next test starts from a window at rest.
        EXPECT_TRUE(test::waitUntil([] {
            auto* shortcuts = root->findChild<ShortcutsLayer*>();
            return !root->veiled() && !test::veilBlurOf(*root).animating() && !(shortcuts && shortcuts->fading());
        }));
    }
};

// The file at `path` added to the library's top level; its id once the
// library has its node, else none.
inline std::optional<QString> addedFile(const QString& path)
{
    Library& library = Library::shared();
    const QStringList added = library.addFiles({path}, std::nullopt, true, {}, QPointF(0, 0));
    if (added.size() != 1 || !test::waitUntil([&] { return library.node(added[0]).has_value(); })) return std::nullopt;
    return added[0];
}

// A one-line text file of `name` in `folder`, added as above.
inline std::optional<QString> addedTextFile(const QTemporaryDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    if (!test::writeFile(path, "text\n")) return std::nullopt;
    return addedFile(path);
}



// The window's layers from the bottom up, each named as it is mounted.
inline const QStringList layersFromTheBottom = {
    "surfaceStack",      "VeilBlur",         "veilWash",           "OnboardingLayer",    "ShortcutsLayer",
    "WindowButtonsPill", "ToastLayer",       "PaletteLayer",       "SheetLayer",         "UpdatePanelLayer",
    "MoveDialogLayer",   "TrashForeverLayer", "UnsavedDialogLayer", "QuitPageDialogLayer", "LinkDialogLayer",
    "CoworkerLayer",     "MenuLayer",        "TooltipLayer",       "TestCopyBadge"};

// The window's layers as they lie, from the bottom up: its children that
// are one of the layers, by name.
inline QStringList layersAsStacked(const QWidget& window)
{
    QStringList names;
    for (QObject* child : window.children())
        if (auto* w = qobject_cast<QWidget*>(child); w && layersFromTheBottom.contains(w->objectName()))
            names.append(w->objectName());
    return names;
}

// Whether the menu bar lies over every one of the window's layers.
inline bool menuBarOnTop(const QWidget& window)
{
    auto* bar = window.findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar) return false;
    const QObjectList& children = window.children();
    const qsizetype at = children.indexOf(bar);
    for (qsizetype i = at + 1; i < children.size(); ++i)
        if (auto* w = qobject_cast<QWidget*>(children[i]); w && layersFromTheBottom.contains(w->objectName()))
            return false;
    return true;
}

} // namespace corbelia::test

// The suite's files name these as their own.
using corbelia::test::WindowTest;
using corbelia::test::addedFile;
using corbelia::test::addedTextFile;
using corbelia::test::layersAsStacked;
using corbelia::test::layersFromTheBottom;
using corbelia::test::menuBarOnTop;
using corbelia::test::saveShot;
