#include "coworker/CoworkerThread.h"

#include <QUuid>

namespace corbelia {

CoworkerThread CoworkerThread::fresh()
{
    CoworkerThread thread;
    thread.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return thread;
}

QString conversationTitle(const QString& question)
{
    QString title = question.trimmed();
    if (title.size() >= 61) title = title.left(57) + QStringLiteral("…");
    if (!title.isEmpty()) title[0] = title[0].toUpper();
    return title;
}

} // namespace corbelia
