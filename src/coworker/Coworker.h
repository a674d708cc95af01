#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <optional>

namespace corbelia {

class CanvasModel;

// The process-wide coworker: whether its panel is open, whether a request
// is running, the page it is writing, and the canvas it acts on. Main
// thread only.
class Coworker : public QObject {
    Q_OBJECT
public:
    static Coworker& shared();

    bool isOpen() const { return m_isOpen; }
    bool running() const { return m_running; }
    const std::optional<QString>& writingPage() const { return m_writingPage; }
    CanvasModel* model() const;
    void setModel(CanvasModel* model);

    void open();
    void close();
    void stop();
    // Subscribes once to what the coworker follows.
    void startObserving();
    bool observing() const { return m_observing; }

    void setRunning(bool on);
    void setWritingPage(const std::optional<QString>& id);

Q_SIGNALS:
    void isOpenChanged();
    void runningChanged();
    void writingPageChanged();

private:
    Coworker() = default;
    bool m_isOpen = false;
    bool m_running = false;
    bool m_observing = false;
    std::optional<QString> m_writingPage;
    QPointer<CanvasModel> m_model;
};

// What the coworker knows of the screen: the page last shown per item
// (counted from 1), the canvas selection, the items of the panes in strip
// order and the text selected in a page.
struct ScreenContext {
    QHash<QString, int> pageByItem;
    QStringList canvasSelection;
    QStringList paneItemIDs;
    std::optional<QString> selectedText;
    static ScreenContext& shared();
};

} // namespace corbelia
