/*
 * Turns the process into a tool server that reads one JSON request a line and writes one reply a
 * line. For each line, handle picks the method, notices are flushed, and then the reply is
 * written. A tool call goes on through callResult and runTool to callTool; its text and the
 * pictures queued meanwhile come back as one result. Tools refuse by throwing, which runTool turns
 * into a text marked as an error. Budgets, queued pictures and the log flag are members reset
 * around each call, so calls must not overlap.
 */
#include "coworker/tools/CoworkerMCP.h"

#include "coworker/engine/CoworkerPrompt.h"
#include "library/ReaderChildren.h"
#include "library/Library.h"
#include "library/ToolServer.h"
#include "pages/document/PageServices.h"
#include "platform/DistributedNotifications.h"
#include "platform/JSONWriter.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace corbelia {

namespace {

// With emptyIsAbsent false, a variable set to nothing still counts as present and gives an empty
// string; with it true, both unset and empty give none.
std::optional<QString> environmentValue(const char* name, bool emptyIsAbsent)
{
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    const QString value = qEnvironmentVariable(name);
    if (emptyIsAbsent && value.isEmpty()) return std::nullopt;
    return value;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    // A pipe may take only part of a write: if 4 of 10 bytes go out, the next round sends the
    // other 6. An interrupted write is tried again; another error gives false, perhaps after part
    // of the bytes has left.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// A reply with a lone surrogate would not be valid UTF-8: it is not sent.
bool isWellFormed(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: {
        const QString text = value.toString();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c.isHighSurrogate()) {
                if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate()) return false;
                // Steps over the low half of a checked pair, which the next round would otherwise
                // take for a lone one.
                ++i;
            } else if (c.isLowSurrogate()) {
                return false;
            }
        }
        return true;
    }
    case QJsonValue::Array:
        for (const QJsonValue& item : value.toArray())
            if (!isWellFormed(item)) return false;
        return true;
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        // Keys are written out as strings too, so they must pass the same check as the values.
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!isWellFormed(QJsonValue(it.key())) || !isWellFormed(it.value())) return false;
        return true;
    }
    default:
        return true;
    }
}

} // namespace

// Comes back only when the flag is absent, so that the normal start can go on; once asked, the
// process ends inside this call.
std::optional<int> CoworkerMCP::runIfRequested(int argc, char** argv)
{
    bool asked = false;
    for (int i = 1; i < argc; ++i) asked = asked || std::strcmp(argv[i], "--mcp") == 0;
    if (!asked) return std::nullopt;
    setToolServer(true);
    // No window and no display: slides and pages are drawn offscreen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin while this object is made, so the variable above has to be set
    // first.
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("corbelia"));
    QGuiApplication::setOrganizationName(QStringLiteral("Corbelia"));
    // A document's text is read in a child of this program, as the window's
    // index reads it: a file that ends its reader ends only that child.
    ReaderChildren::setOwnProgram(QCoreApplication::applicationFilePath());
    PageServices::registerWithLibrary();
    Library& library = Library::shared();
    CoworkerMCP server(library);
    library.open();
    server.serve(stdin, STDOUT_FILENO);
    // Every reply went out whole, each after the notices of its change;
    // what was posted outside a call reaches the bus before the end too.
    DistributedNotifications::shared().flush();
    // Skips destructors, exit handlers and the flushing of stdio buffers. No reply is lost by
    // that, since serve writes straight to the descriptor.
    std::_Exit(0);
}

// The environment is read once, here, so these values hold for as long as the server runs.
CoworkerMCP::CoworkerMCP(Library& library)
    : m_library(library)
{
    m_undoLog = environmentValue("COWORKER_UNDO", false);
    m_currentFolder = environmentValue("COWORKER_FOLDER", true);
    // "a,,b" gives the two ids a and b; the ids are not trimmed.
    if (const std::optional<QString> pages = environmentValue("COWORKER_OPEN_PAGES", false))
        for (const QString& id : pages->split(u',', Qt::SkipEmptyParts)) m_openPages.insert(id);
    m_screen = environmentValue("COWORKER_SCREEN", true);
}

// Restores only the budgets. Pictures already queued are left alone, as callResult empties that
// list itself once it has taken them.
void CoworkerMCP::resetCallBudget()
{
    m_pictureRoom = 8000;
    m_picturesShown = 0;
    m_waitLeft = 40.0;
}

void CoworkerMCP::serve(std::FILE* in, int out)
{
    // getline allocates this buffer and grows it as needed for later lines, so it is freed once,
    // after the loop, and each line is copied out before the next read.
    char* buffer = nullptr;
    size_t capacity = 0;
    for (;;) {
        const ssize_t read = ::getline(&buffer, &capacity, in);
        if (read < 0) break;
        QByteArray line(buffer, qsizetype(read));
        // The line feed has to go first: "{}\r\n" becomes "{}\r" and then "{}". A last line
        // without a line feed is handled as it stands.
        if (line.endsWith('\n')) line.chop(1);
        if (line.endsWith('\r')) line.chop(1);
        const std::optional<QByteArray> reply = handle(line);
        // A client may kill the server the moment it has its answer: the
        // change's notice is on the bus before the answer leaves, or the
        // window would never learn of the change.
        DistributedNotifications::shared().flush();
        if (reply) writeAll(out, *reply + '\n');
    }
    std::free(buffer);
}

// A line that isn't a JSON object, or whose method isn't a string, gets no reply at all rather
// than an error; that includes an array of requests.
std::optional<QByteArray> CoworkerMCP::handle(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !parsed.isObject()) return std::nullopt;
    const QJsonObject request = parsed.object();
    const QJsonValue method = request.value(QStringLiteral("method"));
    if (!method.isString()) return std::nullopt;
    // The presence of the key counts, so an id of null still asks for a reply. Without an id the
    // request is carried out all the same, tool calls included, and only the answer is dropped.
    const bool wantsReply = request.contains(QStringLiteral("id"));
    const QJsonObject params = request.value(QStringLiteral("params")).toObject();
    const QString name = method.toString();

    QJsonObject reply{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                      {QStringLiteral("id"), request.value(QStringLiteral("id"))}};
    if (name == QLatin1String("initialize")) {
        // The version the client names is given back as it is; the default serves only when it
        // sent no string.
        const QJsonValue asked = params.value(QStringLiteral("protocolVersion"));
        reply.insert(QStringLiteral("result"),
                     QJsonObject{{QStringLiteral("protocolVersion"),
                                  asked.isString() ? asked.toString() : QStringLiteral("2025-06-18")},
                                 {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("tools"), QJsonObject{}}}},
                                 {QStringLiteral("serverInfo"), QJsonObject{{QStringLiteral("name"), QStringLiteral("corbelia")},
                                                                            {QStringLiteral("version"), QStringLiteral("1.0")}}}});
    } else if (name == QLatin1String("tools/list")) {
        // The catalogue never changes: its bytes are written once and reused.
        static const QByteArray tools = JSONWriter::data(toolCatalogue()).value_or(QByteArray("[]"));
        const QJsonValue id = request.value(QStringLiteral("id"));
        const std::optional<QByteArray> idText = JSONWriter::data(id);
        if (!wantsReply || !idText || !isWellFormed(id)) return std::nullopt;
        // Joined as text around the kept bytes, so that only the id is serialized for each
        // request. The id is also the one part the client supplies, hence its own check above.
        return "{\"id\":" + *idText + ",\"jsonrpc\":\"2.0\",\"result\":{\"tools\":" + tools + "}}";
    } else if (name == QLatin1String("tools/call")) {
        const QJsonValue tool = params.value(QStringLiteral("name"));
        // A name of the wrong type arrives as an empty string, and arguments of the wrong type as
        // an empty object.
        reply.insert(QStringLiteral("result"), callResult(tool.isString() ? tool.toString() : QString(),
                                                          params.value(QStringLiteral("arguments")).toObject()));
    } else if (name == QLatin1String("ping")) {
        reply.insert(QStringLiteral("result"), QJsonObject{});
    } else {
        reply.insert(QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), -32601},
                                                          {QStringLiteral("message"), QStringLiteral("Unknown method ") + name}});
    }
    // This comes after the work: a change a tool has made stays made even when its reply is held
    // back. The id and an unknown method's name are echoed, so the client's text can fail the
    // check too.
    if (!wantsReply || !isWellFormed(reply)) return std::nullopt;
    return JSONWriter::data(reply);
}

QJsonObject CoworkerMCP::callResult(const QString& name, const QJsonObject& arguments)
{
    // Has to come before the tool runs, or it would start with what the previous call left of the
    // budgets.
    resetCallBudget();
    const Reply outcome = runTool(name, arguments);
    QJsonArray content{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), outcome.text}}};
    // Pictures follow the text in the order they were queued, also when the tool failed after
    // queuing some. Emptying the list keeps them out of the next reply.
    for (const QJsonValue& picture : std::as_const(m_pictures)) content.append(picture);
    m_pictures = QJsonArray();
    return QJsonObject{{QStringLiteral("content"), content}, {QStringLiteral("isError"), outcome.isError}};
}

CoworkerMCP::Reply CoworkerMCP::runTool(const QString& name, const QJsonObject& arguments)
{
    m_logFailed = false;
    Reply reply;
    try {
        // Only the tool's own text is cut. The note about the change log is added afterwards, so a
        // long text can't push it out.
        reply.text = CoworkerPrompt::cut(callTool(name, arguments), 38000);
    } catch (const Failure& failure) {
        // Failure is itself a std::exception, so it must be caught first; otherwise its sentence
        // would get the general prefix below.
        reply = {failure.message(), true};
    } catch (const std::exception& error) {
        reply = {QStringLiteral("That didn't work: ") + QString::fromUtf8(error.what()), true};
    }
    // A change the turn's undo cannot know of is not reported as a plain success.
    if (m_logFailed) {
        reply.text += QStringLiteral("\n\nThis change couldn't be written to the turn's change log, so undoing the "
                                     "turn won't take it back.");
        reply.isError = true;
    }
    return reply;
}

} // namespace corbelia
