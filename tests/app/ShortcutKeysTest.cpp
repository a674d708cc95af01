/*
 * Checks how shortcut bindings are labelled, refused, stored, matched against key events and
 * turned into menu shortcuts, and how key codes translate to and from Qt keys. Most tests go
 * through the one shared ShortcutKeys object: a binding set there shows up in its labels, in the
 * JSON kept in Defaults and as an event in the Analytics queue. Those three objects outlive a
 * single test, so the fixture resets them before the test body runs. The key table test needs none
 * of that state and stands outside the fixture.
 */
#include "app/KeyEvents.h"
#include "app/ShortcutKeys.h"
#include "interface/KeyCodes.h"
#include "platform/Defaults.h"
#include "support/TestSupport.h"
#include "updates/Analytics.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace corbelia;
using C = ShortcutKeys::Command;

namespace {

class ShortcutKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stored value goes first because load() takes its bindings from it; the other way
        // round, a binding left by an earlier test would still count as changed.
        Defaults::shared().remove(QStringLiteral("shortcutKeys"));
        keys().load();
        // Read before the override below, or TearDown would put back the test's own value instead
        // of the one found here.
        m_wasAllowed = Analytics::shared().allowed();
        Analytics::shared().setAllowedForTesting(true);
        Analytics::shared().discardPending();
    }
    void TearDown() override
    {
        // Events queued by the test are dropped before the earlier permission returns. Bindings
        // are not put back here; the next SetUp clears them.
        Analytics::shared().discardPending();
        Analytics::shared().setAllowedForTesting(m_wasAllowed);
    }
    static ShortcutKeys& keys() { return ShortcutKeys::shared(); }
    // The flags follow the order of Combo's fields. On this platform command is shown as Ctrl and
    // option as Alt, so combo(40, "k", true) reads Ctrl+K.
    static ShortcutKeys::Combo combo(quint16 code, const QString& key, bool cmd, bool shift = false,
                                     bool option = false, bool control = false)
    {
        return {code, key, cmd, shift, option, control};
    }
    // The command being recorded is passed along because the answer depends on it: Ctrl+K is no
    // clash for search, which already holds it, while Ctrl+N is refused there as New page's.
    static std::optional<QString> problem(const ShortcutKeys::Combo& c, C recording)
    {
        return keys().problem(c.keyCode, c.key, c.command, c.shift, c.option, c.control, recording);
    }

private:
    bool m_wasAllowed = false;
};

} // namespace

TEST_F(ShortcutKeysTest, DefaultLabelsUseThisPlatformsKeyWords)
{
    QStringList labels;
    for (C command : ShortcutKeys::allCommands) labels.append(keys().label(command));
    // The list depends on the order of allCommands as well as on the defaults, so a new or moved
    // command changes it.
    EXPECT_EQ(labels, (QStringList{"Ctrl+K", "Ctrl+N", "Ctrl+Shift+N", "Ctrl+[", "Shift+1", "Alt+Return", "F2"}));
    EXPECT_EQ(keys().combo(C::newFolder).symbols(), (QStringList{"Ctrl", "Shift", "N"}));
    // With no key text the name has to come from the code alone: 96 gives F5.
    EXPECT_EQ(combo(96, QString(), false).symbols(), QStringList{"F5"});
}

TEST_F(ShortcutKeysTest, RefusalsGiveThePartsMessages)
{
    struct Case {
        ShortcutKeys::Combo candidate;
        C recording;
        std::optional<QString> message;
    };
    // The rows cover the rules in turn. Search wants Ctrl or Meta, rename also takes Shift alone,
    // and a function key needs no modifier. Combinations the system uses are refused, and so are
    // those of another command; code 76 clashes with Alt+Return although the message calls it
    // Enter.
    const std::vector<Case> cases = {
        {combo(40, "k", false, false, true), C::search, QString("Hold Ctrl or Meta with the key")},
        {combo(40, "k", false), C::search, QString("Hold Ctrl or Meta with the key")},
        {combo(15, "r", false, true), C::rename, std::nullopt},
        {combo(15, "r", false), C::rename, QString("Hold Ctrl, Alt, Meta or Shift with the key")},
        {combo(96, "", false), C::search, std::nullopt},
        {combo(6, "z", true, true), C::newPage, QString("Ctrl+Shift+Z is this computer’s Redo. Press other keys.")},
        {combo(12, "q", true), C::back, QString("Ctrl+Q is this computer’s Quit. Press other keys.")},
        {combo(45, "n", true), C::search, QString("Ctrl+N is already New page. Press other keys.")},
        {combo(76, "\r", false, false, true), C::rename, QString("Alt+Enter is already Open beside. Press other keys.")},
        {combo(40, "k", true), C::search, std::nullopt},
        {combo(38, "j", true), C::search, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(problem(c.candidate, c.recording), c.message) << c.candidate.keyCode;
}

TEST_F(ShortcutKeysTest, RebindingStoresTheJSONAndSurvivesAReload)
{
    keys().set(C::search, combo(38, "j", true));
    EXPECT_EQ(keys().label(C::search), "Ctrl+J");
    const auto stored = ShortcutKeys::storedData();
    ASSERT_TRUE(stored);
    // Only the changed command is written, so the six still at their defaults are absent from the
    // JSON.
    EXPECT_EQ(*stored, QByteArray(R"({"search":{"command":true,"control":false,"key":"j","keyCode":38,"option":false,"shift":false}})"));
    // An assertion that stops the test, since the next lines index the first event.
    ASSERT_EQ(Analytics::shared().queue().size(), 1);
    EXPECT_EQ(Analytics::shared().queue()[0][QStringLiteral("event")].toString(), "shortcut_changed");
    EXPECT_EQ(Analytics::shared().queue()[0][QStringLiteral("properties")][QStringLiteral("reset")].toBool(), false);

    Defaults::shared().sync();
    keys().load();
    EXPECT_TRUE(keys().isChanged(C::search));
    EXPECT_EQ(keys().label(C::search), "Ctrl+J");

    // Back to the default removes the stored value altogether.
    keys().set(C::search, combo(40, "k", true));
    // Setting a combination equal to the default counts as a reset: the override goes and the
    // event says reset is true.
    EXPECT_FALSE(keys().isChanged(C::search));
    EXPECT_FALSE(Defaults::shared().contains("shortcutKeys"));
    EXPECT_EQ(Analytics::shared().queue().last()[QStringLiteral("properties")][QStringLiteral("reset")].toBool(), true);
}

TEST_F(ShortcutKeysTest, ResetAllSendsSevenEventsAndRemovesTheDefault)
{
    keys().set(C::rename, combo(15, "r", false, true));
    keys().set(C::back, combo(33, "[", false, false, false, true));
    // Drops the events of the two set() calls, so that the count below is resetAll's alone.
    Analytics::shared().discardPending();
    keys().resetAll();
    // One event for each of the seven commands, though only two had been changed.
    EXPECT_EQ(Analytics::shared().queue().size(), 7);
    EXPECT_TRUE(keys().changed().empty());
    EXPECT_FALSE(Defaults::shared().contains("shortcutKeys"));
}

TEST_F(ShortcutKeysTest, StoredDataIsReadWholeOrNotAtAll)
{
    // The unknown name "zoom" is passed over without spoiling the valid entry beside it, hence one
    // change and not two.
    const QByteArray valid = R"({"newPage":{"keyCode":35,"key":"p","command":true,"shift":false,"option":false,"control":false},)"
                             R"("zoom":{"keyCode":6,"key":"z","command":true,"shift":false,"option":false,"control":false}})";
    Defaults::shared().set("shortcutKeys", valid);
    keys().load();
    EXPECT_EQ(keys().changed().size(), 1u);
    EXPECT_EQ(keys().label(C::newPage), "Ctrl+P");

    // Text that is no JSON, a code above the 65535 a quint16 holds, and an entry lacking fields.
    // The first load also has to clear the Ctrl+P left from above.
    for (const QByteArray& bad : {QByteArray("not json"),
                                  QByteArray(R"({"newPage":{"keyCode":70000,"key":"p","command":true,"shift":false,"option":false,"control":false}})"),
                                  QByteArray(R"({"newPage":{"keyCode":35,"key":"p","command":true}})")}) {
        Defaults::shared().set("shortcutKeys", bad);
        keys().load();
        EXPECT_TRUE(keys().changed().empty()) << bad.constData();
    }
}

TEST_F(ShortcutKeysTest, KeyEventsMatchAndKeypadEnterCountsAsReturn)
{
    const QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier);
    const QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier);
    // Return as the binding accepts both keys, and the keypad modifier does not count. The reverse
    // fails: a binding on code 76 does not match Return.
    EXPECT_TRUE(keys().combo(C::openBeside).matches(&enter));
    EXPECT_TRUE(keys().combo(C::openBeside).matches(&ret));
    EXPECT_FALSE(combo(76, "\r", false, false, true).matches(&ret));

    // Shift+1 arrives from Qt as an exclamation mark, yet has to match the binding on the 1 key.
    const QKeyEvent bang(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, "!");
    EXPECT_TRUE(keys().combo(C::cleanUp).matches(&bang));
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_Exclam, Qt::ShiftModifier, "!");
    EXPECT_FALSE(keys().combo(C::cleanUp).matches(&release));
    const QKeyEvent extra(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(keys().combo(C::search).matches(&extra));
}

// Every code of the key table reads back from the Qt key it stands for, and
// Shift's symbols read as the key that types them.
TEST(KeyEventsTest, KeyTableRoundTripsOnAUSLayout)
{
    const QString characters = QStringLiteral("asdfhgzxcvbqweryt123465=97-80]ou[ip" "lj'k;\\,/nm.`");
    for (const QChar c : characters) {
        const std::optional<int> code = KeyCodes::characterCode(c);
        ASSERT_TRUE(code) << QString(c).toStdString();
        const std::optional<int> qt = KeyEvents::qtKey(static_cast<quint16>(*code), {});
        ASSERT_TRUE(qt);
        const QKeyEvent press(QEvent::KeyPress, *qt, Qt::NoModifier);
        // Comparing the optional with a plain value also fails when no code comes back.
        EXPECT_EQ(KeyEvents::macKeyCode(&press), static_cast<quint16>(*code)) << QString(c).toStdString();
        EXPECT_EQ(KeyEvents::keyIgnoringModifiers(&press), QString(c));
    }
    for (int n = 1; n <= 15; ++n) {
        // Relies on Qt numbering its function keys in sequence: n = 5 gives Key_F1 + 4, which is
        // Key_F5.
        const QKeyEvent press(QEvent::KeyPress, Qt::Key_F1 + n - 1, Qt::NoModifier);
        const std::optional<quint16> code = KeyEvents::macKeyCode(&press);
        ASSERT_TRUE(code);
        EXPECT_EQ(KeyEvents::functionKeyNumber(*code), n);
        EXPECT_EQ(KeyEvents::qtKey(*code, {}), Qt::Key_F1 + n - 1);
    }
    // Shift is held for all of these, so a question mark must read as the slash key, code 44.
    // Escape, Backspace and Delete give empty text.
    const struct {
        int qt;
        int code;
        const char* typed;
    } cases[] = {{Qt::Key_Question, 44, "/"}, {Qt::Key_At, 19, "2"},          {Qt::Key_Plus, 24, "="},
                 {Qt::Key_Escape, 53, ""},    {Qt::Key_Backspace, 51, ""},    {Qt::Key_Delete, 117, ""},
                 {Qt::Key_Backtab, 48, "\t"}, {Qt::Key_Enter, 76, "\r"}};
    for (const auto& c : cases) {
        const QKeyEvent press(QEvent::KeyPress, c.qt, Qt::ShiftModifier);
        EXPECT_EQ(KeyEvents::macKeyCode(&press), static_cast<quint16>(c.code)) << c.qt;
        EXPECT_EQ(KeyEvents::keyIgnoringModifiers(&press), QString::fromUtf8(c.typed)) << c.qt;
    }
    const QKeyEvent other(QEvent::KeyPress, Qt::Key_VolumeUp, Qt::NoModifier);
    EXPECT_FALSE(KeyEvents::macKeyCode(&other));
    EXPECT_FALSE(KeyCodes::character(10)); // no key of a US layout has that code
}

TEST_F(ShortcutKeysTest, MenuKeyEquivalents)
{
    EXPECT_EQ(*keys().combo(C::search).keyboardShortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
    EXPECT_EQ(*keys().combo(C::rename).keyboardShortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(*keys().combo(C::openBeside).keyboardShortcut(), QKeySequence(Qt::ALT | Qt::Key_Return));
    // A code without a known key yields no shortcut at all, even with a modifier held.
    EXPECT_FALSE(combo(200, QString(), true).keyboardShortcut());
}

TEST_F(ShortcutKeysTest, MenusRefreshOnlyWhenTheStoredBytesChange)
{
    // What the menu bar hears, asked on the next turn of the main queue.
    QSignalSpy refreshes(&keys(), &ShortcutKeys::menusNeedRefresh);
    keys().noteStored(QByteArray("{\"a\":1}"));
    // The signal comes on a later turn of the event loop, so the count is still 0 here.
    EXPECT_EQ(refreshes.count(), 0) << "not within the call";
    ASSERT_TRUE(test::waitUntil([&] { return refreshes.count() == 1; }));
    keys().noteStored(QByteArray("{\"a\":1}"));
    keys().noteStored(QByteArray("{\"a\":2}"));
    ASSERT_TRUE(test::waitUntil([&] { return refreshes.count() == 2; }));
    // Gives a surplus third signal the chance to arrive; three calls with two distinct values must
    // end at 2.
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes.count(), 2) << "the same bytes again refresh nothing";
}
