/*
 * Checks how an exported API key is moved out of an env file and into the keychain, with a
 * recording function standing in for the real save. Each migration writes the file afresh, runs
 * the move on it, then compares what was saved with what is left on disk. The recorder's state is
 * global and outlives each fixture, so it is reset before every test.
 */
#include "coworker/Keychain.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

QStringList g_saved;
bool g_refuse = false;

// Passed as a plain function pointer, so it can keep its state only in the globals above. A save
// is recorded as name=text, and a refused one leaves no record.
bool fakeSave(const QString& text, const QString& name)
{
    if (g_refuse) return false;
    g_saved.append(name + u'=' + text);
    return true;
}

class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_saved.clear();
        g_refuse = false;
        // A variable that is set, even to nothing, can switch the keychain off, so both are
        // cleared first.
        for (const char* name : {"CORBELIA_LIBRARY", "CORBELIA_DRIVER"}) {
            saved.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            qunsetenv(name);
        }
        file = dir.path() + "/keys.env";
    }
    void TearDown() override
    {
        const char* names[] = {"CORBELIA_LIBRARY", "CORBELIA_DRIVER"};
        for (int i = 0; i < 2; ++i)
            if (saved[i]) qputenv(names[i], *saved[i]);
    }
    void migrate(const QByteArray& contents)
    {
        test::writeFile(file, contents);
        Keychain::migrateExportedKey(file, &fakeSave);
    }
    QTemporaryDir dir;
    QString file;
    // Matched by index to the names in SetUp and TearDown, so both lists need the same order;
    // nullopt means the variable was unset.
    std::vector<std::optional<QByteArray>> saved;
};

} // namespace

TEST_F(KeychainTest, TheKeyLineMovesIntoTheKeychainAndTheRestStays)
{
    const struct {
        const char* contents;
        const char* stored;    // what the keychain gets, or null for nothing
        const char* fileAfter; // null: the file is gone
    } cases[] = {
        {"export ANTHROPIC_API_KEY='sk-1'\n", "sk-1", nullptr},
        {"ANTHROPIC_API_KEY = \"sk-2\"", "sk-2", nullptr},
        {"OTHER=1\nANTHROPIC_API_KEY=sk-3\nMORE=2\n", "sk-3", "OTHER=1\nMORE=2\n"},
        {"ANTHROPIC_API_KEY=old\n\nANTHROPIC_API_KEY=new\nX=y", "new", "X=y\n"},
        {"=ANTHROPIC_API_KEY=sk-4\n", "sk-4", nullptr}, // a leading "=" moves the split along
        {"ANTHROPIC_API_KEY=\n", nullptr, "ANTHROPIC_API_KEY=\n"},
        {"ANTHROPIC_API_KEY=''\n", nullptr, "ANTHROPIC_API_KEY=''\n"},
        {"ANTHROPIC_API_KEY\n", nullptr, "ANTHROPIC_API_KEY\n"},
        {"export  ANTHROPIC_API_KEY=sk-5\n", nullptr, "export  ANTHROPIC_API_KEY=sk-5\n"},
    };
    // With two key lines the last value wins and both go: old, a blank line, new and X=y save only
    // "new" and leave "X=y\n".
    for (const auto& c : cases) {
        g_saved.clear();
        migrate(c.contents);
        if (c.stored)
            EXPECT_EQ(g_saved, QStringList{QString("ANTHROPIC_API_KEY=") + c.stored}) << c.contents;
        else
            EXPECT_TRUE(g_saved.isEmpty()) << c.contents;
        if (c.fileAfter) {
            EXPECT_EQ(test::readFile(file), QByteArray(c.fileAfter)) << c.contents;
        } else {
            EXPECT_FALSE(QFileInfo::exists(file)) << c.contents;
        }
    }
    // The other line keeps the file in being, so its permissions can be checked after the rewrite.
    migrate("A=1\nANTHROPIC_API_KEY=sk\n");
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup),
              QFile::Permissions());
}

TEST_F(KeychainTest, NothingMovesWhenTheKeychainRefusesOrInTestRuns)
{
    g_refuse = true;
    migrate("A=1\nANTHROPIC_API_KEY=sk\n");
    EXPECT_EQ(test::readFile(file), QByteArray("A=1\nANTHROPIC_API_KEY=sk\n"));

    g_refuse = false;
    qputenv("CORBELIA_DRIVER", "");
    EXPECT_TRUE(Keychain::skipped());
    migrate("ANTHROPIC_API_KEY=sk\n");
    EXPECT_TRUE(g_saved.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(Keychain::save("x", "ANTHROPIC_API_KEY"));
    EXPECT_EQ(Keychain::value("ANTHROPIC_API_KEY"), std::nullopt);

    qunsetenv("CORBELIA_DRIVER");
    EXPECT_FALSE(Keychain::skipped());
    // The skipped migration left the file in place.
    QFile::remove(file);
    Keychain::migrateExportedKey(file, &fakeSave); // no file: nothing happens
    EXPECT_TRUE(g_saved.isEmpty());
}
