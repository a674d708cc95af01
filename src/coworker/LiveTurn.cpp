/*
 * Holds the streaming answer and its status, and signals a change only when a setter brings a
 * different value, so repeated updates cause no notifications.
 */
#include "coworker/LiveTurn.h"

namespace corbelia {

LiveTurn::LiveTurn(const QString& id, QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_status(QStringLiteral("Thinking"))
{
}

void LiveTurn::setAnswer(const QString& answer)
{
    if (m_answer == answer) return;
    m_answer = answer;
    Q_EMIT answerChanged();
}

void LiveTurn::setStatus(const std::optional<QString>& status)
{
    if (m_status == status) return;
    m_status = status;
    Q_EMIT statusChanged();
}

} // namespace corbelia
