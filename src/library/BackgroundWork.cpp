#include "library/BackgroundWork.h"

namespace corbelia {

BackgroundWork::BackgroundWork()
    : m_imports(QStringLiteral("corbelia.import"))
    , m_arrivals(QStringLiteral("corbelia.arrivals"))
    , m_seen(QStringLiteral("corbelia.seen"))
    , m_redraws(QStringLiteral("corbelia.redraw"))
    , m_pageIndex(QStringLiteral("corbelia.page-index"))
{
}

BackgroundWork::~BackgroundWork()
{
    finish();
}

void BackgroundWork::finish()
{
    // Imports first: a walk or copy still running hands its result on
    // through the main thread, never to another queue directly.
    m_imports.finish();
    m_arrivals.finish();
    m_pageIndex.finish();
    m_seen.finish();
    m_redraws.stop();
}

} // namespace corbelia
