#pragma once

#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <optional>

namespace corbelia::test {

// A `corbelia --mcp` server on a running window's library, one call at a
// time. Without `heard`, its notices of what it changed reach no window: the
// window learns of its writes only from the stored pages.
class ToolServerSession {
public:
    explicit ToolServerSession(const AppProcess& app, bool heard = true)
    {
        QProcessEnvironment overrides;
        if (!heard) overrides.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        if (!app.startToolServer(m_process, overrides)) return;
        send(QJsonObject{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                         {"params", QJsonObject{{"protocolVersion", "2025-06-18"}}}});
        m_ready = reply(1).has_value();
        send(QJsonObject{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
    }
    ~ToolServerSession()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000)) m_process.kill();
    }
    ToolServerSession(const ToolServerSession&) = delete;
    ToolServerSession& operator=(const ToolServerSession&) = delete;

    bool ready() const { return m_ready; }
    // The text of the tool's answer, or a line saying that none came.
    QString call(const QString& tool, const QJsonObject& arguments)
    {
        const int id = ++m_last;
        send(QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                         {"params", QJsonObject{{"name", tool}, {"arguments", arguments}}}});
        const std::optional<QJsonObject> answer = reply(id);
        if (!answer) return QStringLiteral("(no answer) ") + QString::fromUtf8(m_read);
        const QJsonObject& message = *answer;
        return message[QStringLiteral("result")][QStringLiteral("content")][0][QStringLiteral("text")].toString();
    }

private:
    void send(const QJsonObject& message)
    {
        m_process.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    }
    std::optional<QJsonObject> reply(int id)
    {
        std::optional<QJsonObject> found;
        waitUntil([&] {
            m_read += m_process.readAllStandardOutput();
            for (const QByteArray& line : m_read.split('\n')) {
                const QJsonObject message = QJsonDocument::fromJson(line).object();
                if (message.value(QStringLiteral("id")).toInt() == id) found = message;
            }
            return found.has_value();
        }, std::chrono::seconds(30));
        return found;
    }

    QProcess m_process;
    QByteArray m_read;
    int m_last = 1;
    bool m_ready = false;
};

} // namespace corbelia::test
