#pragma once

// Stand-ins for the services the library asks of higher layers, for tests
// that register their own with a ScopedProvider and override what they watch.

#include "library/CanvasHost.h"
#include "library/LibraryNotices.h"
#include "library/PictureStore.h"

#include <QStringList>

namespace corbelia::test {

// The library's notices as the person sees them: one line per notice, and
// the alerts apart.
struct SaidNotices final : LibraryNotices {
    QStringList said;
    QStringList alerts;
    QString show(const QString& title, const std::optional<QString>&, const std::optional<QString>&,
                 std::optional<Action>, const std::optional<QString>&) override
    {
        said.append(title);
        return QString::number(said.size());
    }
    void dismiss(const QString&) override {}
    bool isShowing(const QString&) const override { return false; }
    void alert(const QString& sentence) override { alerts.append(sentence); }
};

// A picture store that answers as the one registered when it was made (the
// tests above the platform have the viewers' store), for a test that replaces
// only some of its answers.
class PicturesOver : public PictureStore {
public:
    PicturesOver()
        : m_under(PictureStore::current())
    {
    }
    void forget(const QString& filePath) override
    {
        if (m_under) m_under->forget(filePath);
    }
    bool inCloud(const QString& filePath) override { return m_under && m_under->inCloud(filePath); }
    void refreshFacts() override
    {
        if (m_under) m_under->refreshFacts();
    }
    std::optional<QSizeF> pixelSize(const QString& filePath) override
    {
        return m_under ? m_under->pixelSize(filePath) : std::nullopt;
    }
    bool drawThumbnail(const QString& source, const QString& thumb) override
    {
        return m_under && m_under->drawThumbnail(source, thumb);
    }
    void forgetThumbnail(const QString& thumb) override
    {
        if (m_under) m_under->forgetThumbnail(thumb);
    }
    QString noneMarker(const QString& thumb) override { return m_under ? m_under->noneMarker(thumb) : QString(); }

private:
    PictureStore* m_under;
};

// A canvas that does nothing: glides run their bodies at once.
class QuietCanvas : public CanvasHost {
public:
    void refreshCards() override {}
    void animateCards(double, const std::function<void()>& body) override { body(); }
    void forgetTextHead(const QString&) override {}
    void showTrash() override {}
};

} // namespace corbelia::test
