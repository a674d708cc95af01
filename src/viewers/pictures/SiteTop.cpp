/*
 * Paints the top of a site shot, cutting it on demand. A paint that finds nothing to show requests
 * the cut and draws nothing; the callback records the outcome and triggers another paint. That
 * paint draws the cut, or the whole shot if cutting failed.
 */
#include "viewers/pictures/SiteTop.h"

#include <QPainter>
#include <QPointer>

namespace corbelia {

SiteTop::SiteTop(const QString& shot, double pixels, QWidget* parent)
    : QWidget(parent)
    , m_shot(shot)
    , m_pixels(pixels)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

std::optional<QString> SiteTop::shown() const
{
    ImageStore& store = ImageStore::shared();
    if (!store.exists(m_shot, true)) return std::nullopt;
    if (m_failed != m_shot)
        if (std::optional<QString> top = store.existingTop(m_shot)) return top;
    // After a failed cut the shot itself stands in, still aligned to its top when painted.
    if (m_failed == m_shot) return m_shot;
    return std::nullopt;
}

void SiteTop::paintEvent(QPaintEvent*)
{
    const std::optional<QString> url = shown();
    if (!url) {
        // No cut yet: ask for one, once per shot; a gone shot asks for nothing.
        if (m_failed != m_shot && m_cutting != m_shot && ImageStore::shared().exists(m_shot, false)) {
            m_cutting = m_shot;
            // The callback may run after the widget is gone, so it holds a guarded pointer and its
            // own copy of the shot.
            QPointer<SiteTop> self(this);
            const QString shot = m_shot;
            ImageStore::shared().cutTop(shot, [self, shot](bool made) {
                if (!self) return;
                if (self->m_cutting == shot) self->m_cutting.clear();
                // Remembering the failure keeps the repaint below from requesting the same cut
                // again.
                if (!made) self->m_failed = shot;
                self->update();
                Q_EMIT self->cutFinished(made);
            });
        }
        return;
    }
    QPainter painter(this);
    CardEnv env;
    QPointer<SiteTop> self(this);
    env.changed = [self] {
        if (self) self->update();
    };
    DiskImage::Input input;
    input.url = *url;
    input.pixels = m_pixels;
    input.fill = true;
    input.alignment = Qt::AlignTop | Qt::AlignHCenter;
    m_image.paint(painter, QRectF(rect()), input, env);
}

} // namespace corbelia
