// The link dialog's check of a typed address and its finishing paths: the
// opener hears once, after the dialog has closed.

#include "interface/Announcer.h"
#include "pages/document/LinkDialog.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

// LinkDialog::checked gives two kinds of answer that must stay apart: an optional holding text,
// perhaps empty, and no value at all for a refusal.
TEST(LinkDialogCheck, AcceptsWebMailAndTelephoneLinksOnly)
{
    struct Case {
        const char* typed;
        std::optional<const char*> result; // none: refused
    };
    const Case cases[] = {
        {"", ""},
        {" \t ", ""},
        {"  https://example.org/a\t", "https://example.org/a"},
        {"example.org/path?q=1", "https://example.org/path?q=1"},
        {"HTTPS://Example.org", "HTTPS://Example.org"},
        {"MailTo:someone@example.org", "MailTo:someone@example.org"},
        {"tel:+44 20", std::nullopt},
        {"tel:+442079460000", "tel:+442079460000"},
        {"mailto:", "mailto:"},
        {"tel:", "tel:"},
        {"http:", std::nullopt},
        {"https://", std::nullopt},
        {"//example.org", std::nullopt},
        {"exa mple.org", std::nullopt},
        {"example.org\n", std::nullopt},
        {"example.org\tpath", std::nullopt},
        {"ftp://example.org", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"localhost:8080", std::nullopt},
        {"x-custom+1.2:thing", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QString> got = LinkDialog::checked(QString::fromUtf8(c.typed));
        // The failure message is built only when the expectation fails, and then got holds a value
        // to dereference.
        if (c.result)
            EXPECT_EQ(got, QString::fromUtf8(*c.result)) << c.typed;
        else
            EXPECT_FALSE(got) << c.typed << " gave " << got->toStdString();
    }
}

TEST(LinkDialogFlow, SavingAppliesOrShowsTheErrorAndReopeningReplacesTheOpener)
{
    LinkDialog& dialog = LinkDialog::shared();
    QStringList heard;
    const auto opener = [&](const QString& name) {
        return [&, name](const std::optional<QString>& link) {
            EXPECT_FALSE(dialog.isOpen()) << "the callback runs with the dialog closed";
            heard << name + QLatin1Char('=') + link.value_or(QStringLiteral("<none>"));
        };
    };
    // Nothing closes the dialog between these two calls, so the second replaces both callbacks of
    // the first, the cancelling one included.
    dialog.open(QStringLiteral("old.example"), opener(QStringLiteral("first")), [&] { heard << QStringLiteral("first cancelled"); });
    dialog.open(QStringLiteral("ftp://x"), opener(QStringLiteral("second")));
    EXPECT_TRUE(dialog.isOpen());
    EXPECT_EQ(dialog.value(), QStringLiteral("ftp://x"));

    // The announcer's count is shared, so the refusal is measured as a step of one from here.
    const int spoken = Announcer::count();
    dialog.save();
    EXPECT_TRUE(dialog.isOpen());
    EXPECT_EQ(dialog.error(), LinkDialog::invalidMessage());
    EXPECT_EQ(Announcer::count(), spoken + 1);
    EXPECT_EQ(Announcer::last(), QStringLiteral("Enter a valid web, email, or telephone link."));

    dialog.setValue(QStringLiteral("ftp://x/"));
    EXPECT_TRUE(dialog.error().isEmpty()) << "typing clears the message";
    dialog.setValue(QStringLiteral("example.org"));
    dialog.save();
    EXPECT_FALSE(dialog.isOpen());
    EXPECT_EQ(heard, QStringList{QStringLiteral("second=https://example.org")}) << "the first opener is dropped";

    heard.clear();
    // Saving empty text counts as an answer, not as cancelling: the callback gets an empty
    // optional, although checked returns an empty string for the same input.
    dialog.open(QString(), opener(QStringLiteral("third")), [&] { heard << QStringLiteral("third cancelled"); });
    dialog.save();
    EXPECT_EQ(heard, QStringList{QStringLiteral("third=<none>")});

    heard.clear();
    dialog.open(QStringLiteral("a.example"), opener(QStringLiteral("fourth")), [&] { heard << QStringLiteral("fourth cancelled"); });
    // The hook decides whether a key event belongs to the dialog's window, so replacing it lets
    // the test reach both answers.
    dialog.isMainWindowEvent = [](const QKeyEvent*) { return false; };
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(dialog.takeKey(&escape)) << "Escape in another window is not the dialog's";
    dialog.isMainWindowEvent = [](const QKeyEvent*) { return true; };
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_FALSE(dialog.takeKey(&other));
    EXPECT_TRUE(dialog.takeKey(&escape));
    EXPECT_FALSE(dialog.isOpen());
    EXPECT_EQ(heard, QStringList{QStringLiteral("fourth cancelled")});
    EXPECT_FALSE(dialog.takeKey(&escape)) << "a closed dialog takes nothing";
    // The dialog is shared, so a hook left set would reach later users of it.
    dialog.isMainWindowEvent = nullptr;
}

} // namespace
} // namespace corbelia::test
