#pragma once

#include "media/DiskImage.h"

#include <QWidget>
#include <optional>

namespace corbelia {

// The top of a saved website's captured picture, for the palette's preview:
// the picture store cuts the shot's top into a file of its own once per shot
// and the view shows that cut filling it from its top edge. While the cut is
// made nothing is drawn; when cutting fails the whole shot shows instead,
// and that shot is not cut again while the view lives. Main thread only.
class SiteTop : public QWidget {
    Q_OBJECT
public:
    SiteTop(const QString& shot, double pixels, QWidget* parent = nullptr);

    // What is drawn now: the cut, the whole shot, or none.
    std::optional<QString> shown() const;
    bool cutting() const { return m_cutting == m_shot; }

Q_SIGNALS:
    // A cut asked for by this view ended.
    void cutFinished(bool made);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_shot;
    double m_pixels;
    std::optional<QString> m_failed;
    QString m_cutting;
    DiskImage m_image;
};

} // namespace corbelia
