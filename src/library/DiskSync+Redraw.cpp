// Thumbnails of changed files made again off the main thread, and the card
// redraws they cause, at most one revision bump per 0.2 seconds.

#include "library/DiskSync.h"

#include "library/CloudFiles.h"
#include "library/Library.h"
#include "library/PictureStore.h"
#include "library/RedrawCount.h"
#include "platform/MainThread.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cmath>
#include <cstdio>

namespace corbelia {

namespace {

constexpr double redrawInterval = 0.2; // seconds between two redraws

} // namespace

void DiskSync::renewThumbnail(const QString& of, const QString& at, const QString& key, QPointer<DiskSync> sync)
{
    makeThumbnail(of, at);
    // A card whose thumbnail was removed redraws too.
    onMain([sync, at, key] {
        if (sync) sync->thumbnailRenewed(at, key);
    });
}

bool DiskSync::makeThumbnail(const QString& of, const QString& into)
{
    const QString temporary = QFileInfo(into).path() + QStringLiteral("/.") +
                              QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg");
    // The picture store draws it; without one registered there is none.
    PictureStore* pictures = PictureStore::current();
    const bool made = pictures && pictures->drawThumbnail(of, temporary);
    // One rename replaces the old thumbnail, so a reader finds either whole file.
    if (made && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(into).constData()) == 0)
        return true;
    QFile::remove(temporary);
    QFile::remove(into);
    return false;
}

void DiskSync::thumbnailRenewed(const QString& thumb, const QString& key)
{
    CORBELIA_ASSERT_MAIN();
    if (PictureStore* pictures = PictureStore::current()) pictures->forgetThumbnail(thumb);
    markRedraw(key);
}

void DiskSync::markRedraw(const QString& key)
{
    CORBELIA_ASSERT_MAIN();
    m_redrawPending.insert(key);
    if (m_redrawScheduled) return;
    const double wait = redrawInterval - (Date::now().seconds - m_lastRedraw.seconds);
    if (wait <= 0) {
        redrawNow();
        return;
    }
    m_redrawScheduled = true;
    arm(m_redrawWork, static_cast<int>(std::ceil(wait * 1000)), [this] {
        m_redrawScheduled = false;
        redrawNow();
    });
}

void DiskSync::redrawNow()
{
    CORBELIA_ASSERT_MAIN();
    m_lastRedraw = Date::now();
    m_library.bumpRevision();
    for (const QString& key : std::as_const(m_redrawPending))
        if (RedrawCount* count = existingRedrawCount(key)) count->setValue(count->value() + 1);
    m_redrawPending.clear();
}

int Library::redrawCount(const QString& key)
{
    CORBELIA_ASSERT_MAIN();
    return m_diskSync->redrawCount(key).value();
}

} // namespace corbelia
