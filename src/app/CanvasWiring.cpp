#include "app/CanvasWiring.h"

#include "app/AppModel.h"
#include "app/Sheets.h"
#include "app/WindowButtonsPill.h"
#include "canvas/CanvasModel.h"
#include "canvas/CanvasServices.h"
#include "canvas/Fans.h"
#include "canvas/TextHeads.h"
#include "coworker/Coworker.h"
#include "interface/MenuCenter.h"
#include "library/ImageStore.h"
#include "library/LibraryServices.h"
#include "panes/MoveDialog.h"
#include "panes/Panes.h"
#include "search/Palette.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace corbelia {

void registerCanvasServices()
{
    Fans::registerWithLibrary();
    LibraryServices::shared().refreshCards = [] {
        if (CanvasModel* canvas = AppModel::shared().canvas()) canvas->refreshCards();
    };
    LibraryServices& library = LibraryServices::shared();
    library.forgetPicture = [](const QString& path) { ImageStore::shared().forget(path); };
    library.pictureInCloud = [](const QString& path) { return ImageStore::shared().facts(path).cloud; };
    library.recheckPictureFiles = [] { ImageStore::shared().recheckFiles(); };
    library.forgetTextHead = [](const QString& path) { TextHeads::forget(path); };

    CanvasServices& s = CanvasServices::shared();
    s.returnToMain = [] { Panes::shared().returnToMain(); };
    s.focusMain = [] { Panes::shared().focusMain(); };
    s.openPane = [](const QString& id, NodeKind kind) { Panes::shared().open(id, kind, std::nullopt); };
    s.mainShown = [] { return Panes::shared().mainShown(); };

    s.menuOpen = [] { return MenuCenter::shared().current().has_value(); };
    s.paletteOpen = [] { return Palette::shared().isOpen(); };
    s.coworkerOpen = [] { return Coworker::shared().isOpen(); };
    s.sheetShown = [] { return Sheets::shared().anyShown(); };
    s.moveDialogOpen = [] { return MoveDialog::shared().isOpen(); };
    s.fullScreen = [] { return WindowButtonsPill::State::shared().fullScreen(); };

    s.openElsewhere = [](const Node& node) {
        if (const auto& open = Palette::shared().onOpen) open(node);
    };
    s.canvasSelection = [](const QStringList& ids) { ScreenContext::shared().canvasSelection = ids; };

    s.takeTextFocus = [](bool) -> QPointer<QObject> {
        QWidget* focused = QApplication::focusWidget();
        const bool textView = qobject_cast<QTextEdit*>(focused) || qobject_cast<QPlainTextEdit*>(focused);
        const bool field = qobject_cast<QLineEdit*>(focused);
        if (!textView && !field) return nullptr;
        focused->clearFocus();
        return textView ? QPointer<QObject>(focused) : nullptr;
    };
    s.giveTextFocus = [](QObject* editor) {
        auto* view = qobject_cast<QWidget*>(editor);
        CanvasModel* canvas = AppModel::shared().canvas();
        if (view && canvas && view->window() == canvas->window()) view->setFocus(Qt::OtherFocusReason);
    };
}

} // namespace corbelia
