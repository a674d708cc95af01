#pragma once

#include "chrome/CrumbTitle.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <tuple>
#include <utility>

namespace corbelia {

class CanvasModel;
class GlassPill;

// The trail of folders from the top of the space down to the shown folder,
// folding the middle levels into one "…" crumb when the room is short, and
// reporting every crumb's frame so that dragged cards can drop onto it.
class Breadcrumb : public QWidget {
    Q_OBJECT
public:
    // How a chain of titles fits a width: nothing hidden, levels first..last
    // (1-based positions of the chain) folded into "…", or only the shown
    // folder's own title.
    struct Fit {
        std::optional<std::pair<int, int>> hidden;
        bool onlyCurrent = false;
        bool operator==(const Fit&) const = default;
    };
    static Fit fit(const QStringList& titles, double width);
    // Inter 14.3 medium, rounded up to a whole point.
    static double crumbTextWidth(const QString& text);
    static double crumbRowWidth(const QList<double>& widths);

    Breadcrumb(CanvasModel& model, QWidget* parent = nullptr);
    ~Breadcrumb() override;
    // Rebuilds the trail for `folder` in at most `room` points.
    void rebuild(const std::optional<QString>& folder, double room);
    void reportFrames();
    void forgetFrames();
    // What the trail shows, for tests: titles, with "…" for a fold.
    QStringList shownTitles() const { return m_titles; }
    CrumbTitle* titleCrumb() const { return m_title; }
    QSize sizeHint() const override { return m_size; }

Q_SIGNALS:
    // The trail's width changed (a title being typed): lay the chrome out.
    void sizeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CanvasModel& m_model;
    QPointer<CanvasModel> m_alive;
    GlassPill* m_pill = nullptr;
    QPointer<CrumbTitle> m_title;
    QStringList m_titles;
    QStringList m_reported;
    QSize m_size;
    double m_room = 0;
    // What the trail was last built from: a rebuild with the same inputs keeps it.
    std::optional<std::tuple<std::optional<QString>, int, qint64>> m_built;
};

} // namespace corbelia
