/*
 * Reads the environment at the first call; later changes go unnoticed.
 */
#include "platform/RunFlags.h"

#include <QByteArray>
#include <QtGlobal>

namespace corbelia {

bool isBackgroundRun()
{
    static const bool value = qgetenv("CORBELIA_BACKGROUND") == "1";
    return value;
}

} // namespace corbelia
