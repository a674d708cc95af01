#pragma once

#include "library/Node.h"
#include "viewers/screen/ViewerHeaderFit.h"
#include "viewers/screen/ViewerToolPill.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace corbelia {

class ChromeCanvas;
class ScreenTrail;
struct EmbedBarStyle;

// The viewer's header row: the file's glyph and name with its facts and
// save states, or over a canvas the trail of folders with the facts on
// glass beside it; the tool pill at its end. Each fit measures what it
// shows against its width: the details shorten, the name is cut in the
// middle and the pill tucks Download and Open in away when the row is
// short. The screen tells it what is shown. Main thread only.
class ViewerHeader : public QWidget {
    Q_OBJECT
public:
    struct Setup {
        Node node;
        bool embedded = false;
        bool pageEmbed = false; // under a page's embed bar
        // In a pane with its own controls; the room the pane keeps at the
        // leading edge, before the header's own 17.6.
        bool paneControls = false;
        double paneInset = 0;
        // Over a canvas the item is named by its trail of folders; leaving
        // by it goes home, back or to one of the folders.
        ChromeCanvas* canvas = nullptr;
        std::function<void()> home;
        std::function<void()> back;
        std::function<void(const QString& folder)> openFolder;
        ViewerToolPill::Setup tools; // its header is this one
        // The library keeps the file's original from before it was edited here.
        bool keptOriginal = false;
    };
    // What the screen shows now.
    struct Shown {
        bool editing = false;
        QString facts;       // as shown when not editing
        bool narrow = false; // the screen is narrow
    };
    static constexpr double leading = 17.6;

    ViewerHeader(Setup setup, QWidget* screen);
    ~ViewerHeader() override;

    // The embed bar's colours and its name button, which opens the file beside.
    void styleEmbedBar(const EmbedBarStyle& bar, std::function<void()> openBeside);
    // The save states beside the facts; a failed save reads in red.
    void setEditStatus(bool shown, const QString& text, bool failed);
    void setDrawingsStatus(const std::optional<QString>& text, bool saving, bool failed);
    // The library keeps the file's original from before it was edited here.
    void setKeptOriginal(bool kept) { m_keptOriginal = kept; }
    void refit(const Shown& shown);
    // The pane's title stands in for the glyph and name; none brings them back.
    void setPaneTitle(QWidget* title);
    void setPaneInset(double inset);
    QWidget* paneTitle() const { return m_paneTitle; }
    double leadingInset() const;

    ViewerToolPill& tools() const { return *m_tools; }
    bool tucked() const { return m_trail ? m_trailFit.tucked : m_fit.tucked; }
    const ViewerHeaderFit::Room& room() const { return m_room; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailsLabel() const { return m_details; }
    QLabel* editedHereMark() const { return m_editedHere; }
    QWidget* fileGlyph() const { return m_glyph; }
    ScreenTrail* trail() const { return m_trail; }
    double trailRoom() const { return m_trailFit.room; }

Q_SIGNALS:
    // The pill tucks its tools away or brings them back.
    void tuckedChanged();
    // The trail header's untucked pill has a new width (`room().fullPill`).
    void pillMeasured();

private:
    void buildNameAndDetails(QHBoxLayout* row);
    void buildTrail(QHBoxLayout* row);
    void refitName(const Shown& shown);
    void refitTrail(const Shown& shown);
    void applyTrailRoom();
    QString statusStyle(bool failed) const;

    Setup m_setup;
    QLabel* m_title = nullptr;
    QWidget* m_paneTitle = nullptr;
    QWidget* m_glyph = nullptr;
    QLabel* m_details = nullptr;
    QLabel* m_editedHere = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_sketchStatus = nullptr;
    ScreenTrail* m_trail = nullptr;
    QWidget* m_factsPill = nullptr; // the facts beside the trail
    std::unique_ptr<ViewerToolPill> m_tools;
    bool m_keptOriginal = false;
    QColor m_statusInk = QColor(0x6E, 0x6E, 0x73); // the embed bar gives its own
    ViewerHeaderFit::Trail m_trailFit;
    ViewerHeaderFit::Room m_room;
    ViewerHeaderFit::Decision m_fit;
};

} // namespace corbelia
