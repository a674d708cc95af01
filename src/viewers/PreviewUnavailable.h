#pragma once

#include "library/Node.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace corbelia {

class CloudFiles;

// The panel shown where a file can't be previewed: a title, a message and
// the remedies, "Locate…" when a locate action is given and a button that
// opens the file in its default application when there is a file.
class PreviewUnavailable : public QWidget {
    Q_OBJECT
public:
    PreviewUnavailable(const std::optional<QString>& title, const QString& message,
                       const std::optional<QString>& url, std::function<void()> locate, QWidget* parent = nullptr);
    static constexpr double maximumWidth = 348.48;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* m_panel = nullptr;
};

// The panel that stands in for a file whose content is still only in the
// cloud: it starts the download whenever it comes on screen and shows its
// progress, or the failure with "Try again". It never closes itself: its
// owner shows the file once it has landed. Main thread only.
class CloudDownloadView : public QWidget {
    Q_OBJECT
public:
    enum class State { waiting, progress, failed };

    // `cloud` is the process's download state unless a test hands another.
    CloudDownloadView(const Node& node, const QString& url, CloudFiles* cloud = nullptr, QWidget* parent = nullptr);

    // Asks for the download; one already under way is not started again.
    void startDownload();

    State state() const { return m_state; }
    // The message under the title; the fraction the bar shows.
    QString message() const;
    static QString downloadingMessage(const std::optional<qint64>& byteSize);
    double shownFraction() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void sync();
    bool failed() const;
    std::optional<double> fraction() const;

    Node m_node;
    QString m_url;
    QPointer<CloudFiles> m_cloud;
    State m_state = State::waiting;
    QWidget* m_panel = nullptr;
    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_retry = nullptr;
    QWidget* m_bar = nullptr;
    QWidget* m_spinner = nullptr;
};

// The quiet placeholder shown while a preview loads.
// The loading placeholder: a small spinner and the label, shown only once
// loading has taken 0.2 s.
class PreviewLoading : public QWidget {
    Q_OBJECT
public:
    explicit PreviewLoading(const QString& label, QWidget* parent = nullptr);
    bool shown() const { return m_shown; }
    const QString& label() const { return m_label; }

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QString m_label;
    QWidget* m_row = nullptr;
    QTimer m_wait;
    bool m_shown = false;
};

} // namespace corbelia
