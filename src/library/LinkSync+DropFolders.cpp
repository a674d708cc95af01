// What the edits need of the linked-files code: drop folders of linked
// folder cards.

#include "library/LinkSync.h"

#include "library/Library.h"

#include <QDir>

namespace corbelia {

std::optional<QString> LinkSync::linkedDropFolder(const QString& id)
{
    std::optional<QString> folder = placeInside(m_library.dataDir() + QStringLiteral("/linked"), id);
    if (folder) QDir().mkpath(*folder); // a failure shows when something is put there
    return folder;
}

} // namespace corbelia
