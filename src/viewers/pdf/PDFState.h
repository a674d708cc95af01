#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace corbelia {

class PDFFind;
class PDFPagesView;
class ZoomGlide;

// The model of one shown PDF: the page being read, the page count, the
// zoom scale and whether the pages stay fitted to the width. It owns the
// zoom model (percent levels of a 1.1 x 4/3 base scale, steps, the 25 to
// 400 % limits, fit width), page moves, the rule naming the page being
// read, and the animated zoom. Observed values notify only on a change.
// Main thread only.
class PDFState : public QObject {
    Q_OBJECT
public:
    static constexpr double baseScale = 1.4666666666666668; // 100 %
    static constexpr double ceilingScale = 5.866666666666667; // 400 %
    static constexpr double sideRoom = 52.8;

    PDFState();
    ~PDFState() override;

    int page() const { return m_page; }
    int count() const { return m_count; }
    double scale() const { return m_scale; }
    bool fitWidth() const { return m_fitWidth; }
    bool loaded() const { return m_loaded; }
    bool failed() const { return m_failed; }
    PDFPagesView* view() const;
    PDFFind& find() const { return *m_find; }
    double widest() const { return m_widest; }
    double setScale() const { return m_setScale; }
    const std::optional<double>& heading() const { return m_heading; }
    ZoomGlide* glide() const { return m_glide.get(); }

    void setPage(int page);
    void setScale(double scale);
    void setFitWidth(bool on);
    void setLoaded(bool loaded);
    void setFailed(bool failed);
    void setView(PDFPagesView* view);

    static int percentFromScale(double scale);
    static double scaleFromPercent(double percent);
    int percent() const;

    void zoom(double factor);
    void actualSize();
    void fitToWidth();
    void zoomTo(double target);
    void apply(double scale, bool keepCentre, const std::optional<QPointF>& anchor = std::nullopt);
    void refit(bool force);
    void go(int delta);
    void goTo(int number);
    void didLoad(int count, double widest);

    static void scrollToTop(PDFPagesView* view);
    static std::optional<int> readingPage(PDFPagesView* view);
    static std::optional<int> pageBelow(PDFPagesView* view, double depth);

    // Whether zooms jump instead of gliding (the system setting by default).
    std::function<bool()> reduceMotion;

Q_SIGNALS:
    void pageChanged();
    void countChanged();
    void scaleChanged();
    void fitWidthChanged();
    // A zoom step was asked for (in, out, actual size, fit width).
    void zoomStepped();
    void loadedChanged();
    void failedChanged();
    void viewChanged();
    void headingChanged();

private:
    void setHeading(const std::optional<double>& heading);
    int m_page = 1;
    int m_count = 0;
    double m_scale = 1.0;
    bool m_fitWidth = true;
    bool m_loaded = false;
    bool m_failed = false;
    QPointer<PDFPagesView> m_view;
    std::unique_ptr<PDFFind> m_find;
    double m_widest = 1.0;
    double m_setScale = 0;
    double m_fittedWidth = 0;
    std::optional<double> m_heading;
    std::unique_ptr<ZoomGlide> m_glide;
};

} // namespace corbelia
