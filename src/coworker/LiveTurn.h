#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace corbelia {

// The turn whose answer is streaming in: its text so far and its status line.
class LiveTurn : public QObject {
    Q_OBJECT
public:
    explicit LiveTurn(const QString& id, QObject* parent = nullptr);
    const QString& id() const { return m_id; }
    const QString& answer() const { return m_answer; }
    const std::optional<QString>& status() const { return m_status; }
    void setAnswer(const QString& answer);
    // An equal status is stored without a notification.
    void setStatus(const std::optional<QString>& status);

Q_SIGNALS:
    void answerChanged();
    void statusChanged();

private:
    QString m_id;
    QString m_answer;
    std::optional<QString> m_status;
};

} // namespace corbelia
