#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;

namespace corbelia {

// The panel shown where a file can't be previewed: a title, a message and
// one remedy, "Locate…" when a locate action is given, else a button that
// opens the file in its default application.
class PreviewUnavailable : public QWidget {
    Q_OBJECT
public:
    PreviewUnavailable(const std::optional<QString>& title, const QString& message,
                       const std::optional<QString>& url, std::function<void()> locate, QWidget* parent = nullptr);
    QString buttonText() const;
    static constexpr double maximumWidth = 348.48;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPushButton* m_button = nullptr;
};

// The quiet placeholder shown while a preview loads.
class PreviewLoading : public QWidget {
    Q_OBJECT
public:
    explicit PreviewLoading(const QString& label, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_label;
};

} // namespace corbelia
