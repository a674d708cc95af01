#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace corbelia {

class Deck;
class PreviewLoading;
class QuickLookView;
class SlidePlace;
class SlideScroller;
class SlidesWebView;
namespace SlideConversion {
struct Waiting;
}

// The view of a presentation file: its slides drawn here as a scrolling
// column, or, when native drawing is off or the reader rejects the file, the
// page of slides it was converted to, in the web view, or else the plain
// converted preview. The choice is made afresh for every version
// of the file, off the main thread; while a changed file is read again, the
// view keeps showing what it showed. A deck the reader refuses in part as
// hostile, as it opens or as a slide is drawn, shows the failure panel,
// never blank slides and never the converter's take on it. Main thread.
class SlidesView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString url;
        std::optional<QString> nodeID;
        double version = 0;
        std::optional<int> page; // counted from 0
        bool focus = false;
        double viewerTop = 0;
    };
    enum class Stage { converting, native, slides, quickLook };

    explicit SlidesView(const Inputs& inputs, QWidget* parent = nullptr);
    ~SlidesView() override;

    void update(const Inputs& inputs);
    const Inputs& inputs() const { return m_in; }

    // Whether a file is drawn here rather than converted.
    static bool drawsNatively(const QString& path);
    struct Opened {
        std::shared_ptr<Deck> deck;
        QString stamp;
    };
    // The deck of a file version, through a memo of the last one opened.
    // Any thread.
    static std::optional<Opened> openDeck(const QString& path);

    Stage stage() const { return m_stage; }
    const QString& stamp() const { return m_stamp; }
    SlideScroller* column() const { return m_column; }
    SlidesWebView* converted() const { return m_web; }
    // The converted page has finished loading once.
    bool shown() const { return m_shown; }
    QuickLookView* quickLook() const { return m_quickLook; }
    // The failure panel shown for a deck refused as hostile.
    QWidget* unavailable() const { return m_unavailable; }

Q_SIGNALS:
    void stageChanged();

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void start();
    void opened(int run, std::optional<Opened> result, double ms);
    void convertNow(int run);
    void converted(int run, const QString& page, double ms);
    void showNative();
    void showRefused();
    // The plain preview's "no preview" panel in place of what was shown.
    void showNoPreview();
    void showPage(const QString& page);
    void pageShown();
    void clearContent();
    void layOutParts();

    Inputs m_in;
    Stage m_stage = Stage::converting;
    std::shared_ptr<Deck> m_deck;
    QString m_stamp;
    std::optional<QString> m_standIn;
    std::shared_ptr<SlidePlace> m_place;
    int m_run = 0;
    QString m_identity;
    std::shared_ptr<SlideConversion::Waiting> m_waiting;
    PreviewLoading* m_loading = nullptr;
    SlideScroller* m_column = nullptr;
    SlidesWebView* m_web = nullptr;
    QuickLookView* m_quickLook = nullptr;
    QWidget* m_unavailable = nullptr;
    bool m_shown = false;
};

} // namespace corbelia
