#include "pages/OpenPages.h"

#include "platform/UndoManager.h"

namespace corbelia {

OpenPages& OpenPages::shared()
{
    static OpenPages pages;
    return pages;
}

UndoManager* OpenPages::undoManager(const QString& pageID) const
{
    return m_histories.value(pageID).data();
}

void OpenPages::add(const QString& pageID, UndoManager* history)
{
    m_histories.insert(pageID, history);
}

void OpenPages::remove(const QString& pageID)
{
    m_histories.remove(pageID);
}

void OpenPages::saveAll() {}

void OpenPages::recordPendingVersions() {}

} // namespace corbelia
