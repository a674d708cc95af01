#include "platform/PlatformWords.h"
#include "platform/SpellCheck.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// Texts that name apps, places or keys that are not this desktop's read as its own;
// everything else is left as it is.
TEST(PlatformWords, MacNamesAndKeysBecomeThisPlatformsAndOtherTextStays)
{
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {
        {"Show in Finder", "Show in Files"},
        {"Use Finder’s Version", "Use the Version in Files"},
        {"This file isn’t on this Mac.", "This file isn’t on this computer."},
        {"This Mac isn’t connected to the internet.", "This computer isn’t connected to the internet."},
        {"Undo ⌘Z", "Undo Ctrl+Z"},
        {"Scroll to pan · ⌘ + scroll to zoom", "Scroll to pan · Ctrl + scroll to zoom"},
        {"⌘D", "Ctrl+D"},
        {"⇧⌘G", "Ctrl+Shift+G"},
        {"⌃⌥⌘F", "Meta+Ctrl+Alt+F"},
        {"⌥B", "Alt+B"},
        {"⌘0 or ⌘[", "Ctrl+0 or Ctrl+["},
        {"⌥⏎", "Alt+Return"},
        {"↩", "Return"},
        {"⌘↩", "Ctrl+Return"},
        {"⇧⌘↩", "Ctrl+Shift+Return"},
        {"⏎", "Return"},
        {"⎋", "Esc"},
        {"⇥", "Tab"},
        {"⇧⇥", "Shift+Tab"},
        {"⌥↓", "Alt+Down"},
        {"↑", "Up"},
        {"↓", "Down"},
        {"Open ⌘-click", "Open Ctrl-click"},
        {"⌫", "Backspace"},
        {"⌦", "Del"},
        {"Back ← here", "Back ← here"},
        {"Drag to arrange", "Drag to arrange"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platformWords(QString::fromUtf8(c.given)), QString::fromUtf8(c.shown)) << c.given;
}

// The key names the app writes in its own texts ("Esc" in a tooltip pasted
// into a page) are not marked as misspelled.
TEST(PlatformWords, TheKeyNamesTheAppWritesAreSpelledRight)
{
    if (!SpellCheck::shared().available()) GTEST_SKIP() << "no dictionary installed";
    QStringList marked;
    for (const char* label : {"⌃⌘⌥⇧A", "⏎", "⌫", "⌦", "⎋", "⇥", "←", "→", "↑", "↓", "Corbelia"})
        for (const QString& word : keyWords(QString::fromUtf8(label)).split(QRegularExpression(QStringLiteral("[+ ]"))))
            if (word.size() > 1 && !SpellCheck::shared().isCorrect(word)) marked.append(word);
    EXPECT_TRUE(marked.isEmpty()) << marked.join(u' ').toStdString();
}

} // namespace
