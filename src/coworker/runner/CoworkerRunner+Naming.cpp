/*
 * Makes short names for past conversations by way of a general one-shot run of the command-line
 * tool. A question and its answer are shaped into a prompt, runOneShot starts a child with fixed
 * arguments and gathers its output, and the reply is trimmed down to a usable name or dropped. The
 * child's output state is shared between the signal handlers, and the callbacks arrive later on
 * the main thread, except that a child that fails to start is reported before runOneShot returns.
 */
#include "coworker/runner/CoworkerRunner.h"

#include "library/NodeText.h"
#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>
#include <memory>

namespace corbelia {

namespace {

// Strips from both ends any character found in the given set, in whatever order they stand, and
// leaves the middle alone. A text made up wholly of such characters comes back empty.
QString trimmedOf(QString text, const QString& characters)
{
    while (!text.isEmpty() && characters.contains(text.front())) text.remove(0, 1);
    while (!text.isEmpty() && characters.contains(text.back())) text.chop(1);
    return text;
}

} // namespace

// The prompt is not among these arguments, since runOneShot writes it to standard input. A flag's
// value must stay directly behind it, so add or remove the two together.
QStringList CoworkerRunner::oneShotArguments(const QString& systemPrompt)
{
    return {QStringLiteral("-p"),
            QStringLiteral("--model"),
            QStringLiteral("claude-haiku-5-5"),
            QStringLiteral("--effort"),
            QStringLiteral("low"),
            QStringLiteral("--output-format"),
            QStringLiteral("text"),
            QStringLiteral("--system-prompt"),
            systemPrompt,
            QStringLiteral("--tools"),
            QString(),
            QStringLiteral("--strict-mcp-config"),
            QStringLiteral("--setting-sources"),
            QString(),
            QStringLiteral("--max-turns"),
            QStringLiteral("1"),
            QStringLiteral("--no-session-persistence")};
}

QStringList CoworkerRunner::namingArguments()
{
    return oneShotArguments(QStringLiteral("You name conversations. Reply with the name only."));
}

// Both texts are cut, the question to 600 and the answer to 900, so a long conversation does not
// make a long naming request.
QByteArray CoworkerRunner::namingPrompt(const QString& question, const QString& answer)
{
    // Matches the target half of an item link, so "[Lease](node:ab12)" becomes "[Lease]". This
    // happens before the cut to 900, so ids take up none of that room and no link is cut in half.
    static const QRegularExpression links(QStringLiteral("\\]\\(node:[^)]+\\)"));
    QString reduced = answer;
    reduced.replace(links, QStringLiteral("]"));
    const QString text =
        QStringLiteral("Name this conversation for a list of past conversations: 2 to 5 words, sentence case, the "
                       "topic only.\nNo quotes, no full stop, no \"Conversation about\". Examples: Dubai weather "
                       "today · Econ past papers · Lease notice period · Tidy up School folder\n\nPerson: ") +
        firstCharacters(question, 600) + QStringLiteral("\nAnswer: ") + firstCharacters(reduced, 900);
    return text.toUtf8();
}

std::optional<QString> CoworkerRunner::cleanName(const QString& reply)
{
    // Trimming comes before the search for a line break; otherwise a reply that opens with an
    // empty line would give an empty name.
    QString name = reply.trimmed();
    const qsizetype feed = name.indexOf(u'\n');
    if (feed >= 0) name = name.left(feed);
    const QString quotes = QStringLiteral("\"'“”‘’");
    // Quotes go before the label is looked for, because its pattern matches at the very start
    // only. For example, "Title: Lease notice period." in quotes loses the quotes and the full
    // stop here, then the label, and ends as Lease notice period.
    name = trimmedOf(trimmedOf(name, quotes), quotes + u'.');
    static const QRegularExpression label(QStringLiteral("^(title|name):\\s*"),
                                          QRegularExpression::CaseInsensitiveOption);
    name.remove(label);
    name = firstCharacters(trimmedOf(name, QStringLiteral(" \t")), 60);
    // An empty or one-unit rest is no name, so the caller gets none.
    if (name.size() <= 1) return std::nullopt;
    return name;
}

// A missing tool, a failed run and a reply that cleanName rejects all reach the caller as the same
// empty result. The run is given 60 seconds.
void CoworkerRunner::nameConversation(const QString& question, const QString& answer,
                                      std::function<void(const std::optional<QString>&)> done)
{
    runOneShot(namingArguments(), QString::fromUtf8(namingPrompt(question, answer)), 60000,
               [done] { done(std::nullopt); },
               [done](const std::optional<QString>& output) { done(output ? cleanName(*output) : std::nullopt); });
}

void CoworkerRunner::runOneShot(const QStringList& arguments, const QString& prompt, int timeoutMs,
                                std::function<void()> unavailable,
                                std::function<void(const std::optional<QString>&)> done)
{
    CORBELIA_ASSERT_MAIN();
    const std::optional<QString> tool = findAgentBinary();
    if (!tool) {
        // The lookup is repeated on a pool thread because it may have to start a process, which
        // must not happen on the main thread. If it succeeds, the whole call starts over on the
        // main thread, where the tool's path is then fetched again.
        QThreadPool::globalInstance()->start([arguments, prompt, timeoutMs, unavailable, done] {
            const bool found = findAgentBinary().has_value();
            onMain([found, arguments, prompt, timeoutMs, unavailable, done] {
                if (found)
                    runOneShot(arguments, prompt, timeoutMs, unavailable, done);
                else
                    unavailable();
            });
        });
        return;
    }
    // Owned by the application, so that a run still going when it quits
    // is ended with it.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(*tool);
    process->setArguments(arguments);
    process->setWorkingDirectory(coworkerFolder());
    process->setProcessEnvironment(agentEnvironment(*tool));
    // Standard error is discarded, so it neither mixes with the reply nor gathers unread.
    process->setStandardErrorFile(QProcess::nullDevice());
    // Read as it comes, so that an answer past the limit is never held
    // whole: it ends the run, which then counts as failed.
    struct Reading {
        QByteArray output;
        bool overflowed = false;
    };
    // Shared by both signal handlers, which outlive this call.
    auto reading = std::make_shared<Reading>();
    const auto take = [process, reading] {
        if (reading->overflowed) return;
        // Asks for one byte more than the limit allows. With 1048576 bytes held it reads at most 1
        // more, and that byte proves the overflow, while output of exactly the limit still passes.
        reading->output += process->read(oneShotLimit + 1 - reading->output.size());
        if (reading->output.size() <= oneShotLimit) return;
        reading->overflowed = true;
        reading->output = QByteArray();
        log(QStringLiteral("coworker: a one-shot run wrote more than %@ bytes, so it was ended"), oneShotLimit);
        process->closeReadChannel(QProcess::StandardOutput);
        terminateThenKill(process);
    };
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, take);
    QObject::connect(process, &QProcess::finished, process,
                     [process, reading, take, done](int code, QProcess::ExitStatus status) {
                         // Collects what arrived since the last ready signal, so the end of the
                         // reply is in before the run is judged.
                         take();
                         // Deferred, because the process is still emitting the signal being
                         // handled.
                         process->deleteLater();
                         const bool ok = status == QProcess::NormalExit && code == 0 && !reading->overflowed;
                         done(ok ? std::optional<QString>(QString::fromUtf8(reading->output)) : std::nullopt);
                     });
    process->start();
    if (!process->waitForStarted(-1)) {
        // Cuts the handlers off first, so that nothing from this process can call done a second
        // time.
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        process->deleteLater();
        done(std::nullopt);
        return;
    }
    feed(prompt, std::nullopt, process);
    // The timeout does not call done itself: it ends the child, and the finished handler then
    // reports the outcome.
    afterOn(process, timeoutMs, [process] { terminateThenKill(process); });
}

} // namespace corbelia
