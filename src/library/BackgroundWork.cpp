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
    // The pool and the imports first: their work hands its results on
    // through the main thread, never to a queue directly.
    m_pool.waitForDone();
    m_imports.finish();
    m_arrivals.finish();
    m_pageIndex.finish();
    m_seen.finish();
    m_redraws.stop();
}

} // namespace corbelia
