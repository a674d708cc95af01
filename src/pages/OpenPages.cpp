#include "pages/OpenPages.h"

#include "platform/MainThread.h"
#include "platform/UndoManager.h"

namespace corbelia {

OpenPages& OpenPages::shared()
{
    static OpenPages pages;
    return pages;
}

OpenPages::~OpenPages() = default;

UndoManager& OpenPages::history(const QString& pageID)
{
    CORBELIA_ASSERT_MAIN();
    std::unique_ptr<UndoManager>& slot = m_histories[pageID];
    if (!slot) {
        slot = std::make_unique<UndoManager>();
        slot->setLevelsOfUndo(100);
        slot->setGroupsByEvent(true);
    }
    return *slot;
}

UndoManager* OpenPages::undoManager(const QString& pageID) const
{
    const auto found = m_histories.find(pageID);
    return found == m_histories.end() ? nullptr : found->second.get();
}

void OpenPages::remove(const QString& pageID)
{
    const auto found = m_histories.find(pageID);
    if (found == m_histories.end()) return;
    found->second->removeAllActions();
    m_histories.erase(found);
}

void OpenPages::saveAll() {}

void OpenPages::recordPendingVersions() {}

} // namespace corbelia
