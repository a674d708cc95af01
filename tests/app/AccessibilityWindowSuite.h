// The window's accessibility suite, shared by its files: what the window
// gives assistive technologies, heard as a screen reader hears it through
// Qt's accessibility layer, with every event the window raises taken by a
// handler in place of the platform's bridge (AccessibilityListener.h). The
// fixture is here; its steps are in the layers it stands on, from the
// canvas (AccessibilityCanvasSteps.h) to the reader and the keys
// (AccessibilityReaderSteps.h) and the coworker's panel
// (AccessibilityCoworkerSteps.h).

#pragma once

#include "AccessibilityCoworkerSteps.h"

// What the suite's files use themselves.

#include "app/KeyRouting.h"
#include "app/VeilBlur.h"
#include "coworker/memory/CoworkerMemory.h"
#include "coworker/memory/CoworkerMention.h"
#include "coworker/memory/CoworkerMentionList.h"
#include "coworker/memory/MemoryPanel.h"
#include "coworker/panel/ConversationLists.h"
#include "coworker/panel/TurnView.h"
#include "coworker/runner/CoworkerRunner.h"
#include "palette/Palette.h"
#include "panes/PaneCard.h"
#include "palette/PaletteList.h"
#include "palette/PalettePreview.h"
#include "palette/PaletteResults.h"
#include "palette/PaletteSheet.h"
#include "pages/screen/PageTitleField.h"
#include "platform/UndoManager.h"
#include "library/VouchedPlaces.h"
#include "interface/FindBar.h"
#include "interface/Glass.h"
#include "interface/ZoomControl.h"
#include "viewers/Viewer.h"

#include "support/NamedChild.h"

#include <QDesktopServices>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStyleHints>
#include <QTemporaryDir>

namespace corbelia::test {

// The suite's fixture: each test leaves the window as the next one finds it.
class AccessibilityWindowTest : public AccessibleCoworkerSteps {
protected:
    void TearDown() override
    {
        Viewer::shared().close();
        canvas().setOpenPage(std::nullopt);
        canvas().setShowTrash(false);
        canvas().setSelection({});
        canvas().show(std::nullopt);
        EXPECT_TRUE(test::waitUntil([] { return !root->veiled() && !test::veilBlurOf(*root).animating(); }));
    }
};

} // namespace corbelia::test

// The suite's files name these as their own.
using corbelia::test::AccessibilityWindowTest;
using corbelia::test::Heard;
using corbelia::test::Listener;
using corbelia::test::ReaderMarker;
