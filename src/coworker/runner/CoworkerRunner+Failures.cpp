/*
 * Turns the raw error text of a failed run into one sentence for the person. The text is tried
 * against an ordered list of patterns, with a general sentence when none fits.
 */
#include "coworker/runner/CoworkerRunner.h"

#include "coworker/Keychain.h"
#include "platform/PlatformWords.h"

#include <QRegularExpression>

namespace corbelia {

// Only whether a key is stored matters here, not its value; the other overload takes that as a
// flag and can be called without the keychain.
QString CoworkerRunner::describeFailure(const QString& error)
{
    return describeFailure(error, Keychain::value(Keychain::apiKeyName).has_value());
}

QString CoworkerRunner::describeFailure(const QString& error, bool keyStored)
{
    // The first class that matches decides: an error naming both a
    // connection failure and a refused sign-in reads as offline.
    struct Class {
        QRegularExpression pattern;
        // Empty for the refused sign-in, whose wording depends on whether a key is stored and so
        // cannot be fixed in the list.
        QString sentence;
    };
    const auto make = [](const char* pattern, const QString& sentence) {
        return Class{QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption),
                     sentence};
    };
    // Built once, on the first call, so the patterns are not compiled again for each failure.
    // Broad patterns such as "context" stand late; moved up, they would take errors that belong to
    // a narrower class.
    static const QList<Class> classes = {
        make("no conversation found", QStringLiteral("Claude Code no longer has the start of this conversation, so "
                                                     "it can’t carry on from it. Ask again to pick it up afresh.")),
        make("does not support this model|claude update|newer is required|unknown option|unrecognized "
             "option|unknown argument",
             platformWords(QStringLiteral("That needed a newer Claude Code than this Mac has. Run claude update in "
                                          "Terminal, then try again."))),
        make("connection error|unable to connect|fetch "
             "failed|getaddrinfo|ENOTFOUND|ECONNREFUSED|ECONNRESET|ETIMEDOUT|EAI_AGAIN|network is unreachable",
             platformWords(QStringLiteral("Claude couldn’t be reached. Check that this Mac is online, then try again."))),
        make("usage limit|rate.?limit|\\b429\\b|quota",
             QStringLiteral("Claude’s usage limit was reached for now. Try again in a little while.")),
        make("overloaded|\\b(529|503)\\b|unavailable", QStringLiteral("Claude is busy right now. Try again in a moment.")),
        make("\\bauth|log ?in|credential|api key|\\b(401|403)\\b", QString()),
        make("context|too long|prompt is too long",
             QStringLiteral("That was too much to read at once. Try asking about fewer things.")),
        make("env: node|node: no such file|command not found: node",
             QStringLiteral("Claude Code needs Node.js, which Corbelia couldn’t find. Reinstall Claude Code with the "
                            "installer from ") +
                 downloadPage() + QStringLiteral(", then try again.")),
    };
    for (const Class& c : classes) {
        if (!c.pattern.match(error).hasMatch()) continue;
        if (!c.sentence.isEmpty()) return c.sentence;
        // An error such as "401 unauthorized" ends here: with a stored key the key is named as
        // refused, without one the person is asked to sign in.
        return keyStored ? QStringLiteral("The Anthropic API key set up for Corbelia was refused. Check the key, then "
                                          "try again.")
                         : platformWords(QStringLiteral("The coworker isn’t signed in to Claude on this Mac. Open "
                                                        "Terminal, run claude and sign in."));
    }
    // Also the answer to an empty error text, which matches none of the patterns.
    return QStringLiteral("That didn’t work. Try again, or say it another way.");
}

} // namespace corbelia
