/*
 * Stores settings through the shared Defaults object in an INI file inside a temporary directory,
 * has that file read again, and checks that Booleans and texts keep their type. The object is
 * shared by the whole process, so the test notes the file in use at the start and goes back to it
 * at the end.
 */
#include "platform/Defaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// Reading the INI file afresh is what the next launch does.
void restart(Defaults& defaults, const QString& file)
{
    // The order matters: a value still held only in memory would not be in the file read next.
    defaults.sync();
    defaults.useFile(file);
}

} // namespace

TEST(DefaultsTest, ValuesKeepTheirTypeAcrossARestart)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Corbelia.ini");
    Defaults& defaults = Defaults::shared();
    const QString before = defaults.fileName();
    defaults.useFile(file);

    defaults.set("off", false);
    defaults.set("on", true);
    defaults.set("word", QStringLiteral("false"));
    defaults.set("count", 3);
    defaults.set("was/bool", true);
    defaults.set("was/bool", QStringLiteral("true"));
    defaults.set("gone", false);
    defaults.remove("gone");
    restart(defaults, file);

    const struct {
        const char* key;
        QVariant value;
    } cases[] = {
        {"off", false},
        {"on", true},
        {"word", QStringLiteral("false")}, // text that reads false stays text
        {"was/bool", QStringLiteral("true")}, // set as text after a Boolean
    };
    for (const auto& c : cases) {
        const QVariant v = defaults.value(c.key);
        EXPECT_EQ(v.typeId(), c.value.typeId()) << c.key;
        EXPECT_EQ(v, c.value) << c.key;
    }
    // Only the number is compared here; which type it has after the restart is left open.
    EXPECT_EQ(defaults.value("count").toInt(), 3);
    EXPECT_FALSE(defaults.contains("gone"));
    EXPECT_EQ(defaults.value("gone", QStringLiteral("fallback")), QStringLiteral("fallback"));
    // The fallback is the opposite of the stored value, so a lost key would show as true.
    EXPECT_FALSE(defaults.boolean("off", true));
    EXPECT_TRUE(defaults.boolean("on"));

    defaults.useFile(before);
}
