#pragma once

#include "interface/Motion.h"
#include "sketch/FileSketch.h"
#include "viewers/pictures/PictureEdit.h"

#include <QImage>
#include <QObject>
#include <QWidget>
#include <QPointer>
#include <optional>

class QKeyEvent;

namespace corbelia {

class EventMonitor;

// The hub of the window's three modal sheets (keyboard shortcuts,
// onboarding, a picture shown large): which is up, raising and closing them,
// taking the keyboard from text while one is up and giving it back, and
// closing with Escape. Main thread only.
class Sheets : public QObject {
    Q_OBJECT
public:
    static Sheets& shared();

    bool shortcuts() const { return m_shortcuts; }
    bool onboarding() const { return m_onboarding; }
    const std::optional<QImage>& picture() const { return m_picture; }
    const std::optional<PictureEdit>& pictureEdit() const { return m_pictureEdit; }
    bool anyShown() const { return m_shortcuts || m_onboarding || m_picture.has_value(); }
    bool monitorInstalled() const { return m_monitor != nullptr; }
    // The picture sheet's drawing model while its drawing mode is on: Escape
    // and the backdrop then end drawing instead of closing.
    FileSketch* sketching() const { return m_sketching.data(); }
    void setSketching(FileSketch* sketch) { m_sketching = sketch; }
    bool drawing() const;

    void showShortcuts();
    void showOnboarding();
    void showPicture(const QImage& picture, const std::optional<PictureEdit>& edit);
    void close();
    // A page's picture block shows large here, with its drawing edit when
    // the page may be changed; once, at start-up.
    static void registerWithPages();

    // The Escape monitor's handler; true swallows the event.
    bool handleKey(const QKeyEvent* event);

    static constexpr double showSeconds = 0.19;
    static constexpr double closeSeconds = 0.11;

Q_SIGNALS:
    // What changed is read from the hub; `animation` is how views follow.
    void changed(const corbelia::Animation& animation);

private:
    Sheets() = default;
    void prepare();
    void rememberKeys();
    void installMonitor();

    bool m_shortcuts = false;
    bool m_onboarding = false;
    std::optional<QImage> m_picture;
    std::optional<PictureEdit> m_pictureEdit;
    EventMonitor* m_monitor = nullptr;
    QPointer<QWidget> m_keysBefore;
    QPointer<FileSketch> m_sketching;
};

} // namespace corbelia
