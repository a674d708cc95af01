#pragma once

#include <QWidget>
#include <functional>
#include <optional>


namespace corbelia {

// The panel shown where a file can't be previewed: a title, a message and
// the remedies, "Locate…" when a locate action is given and a button that
// opens the file in its default application when there is a file.
class PreviewUnavailable : public QWidget {
    Q_OBJECT
public:
    PreviewUnavailable(const std::optional<QString>& title, const QString& message,
                       const std::optional<QString>& url, std::function<void()> locate, QWidget* parent = nullptr);
    // The first button's text ("Locate…" when there is one).
    QString buttonText() const;
    static constexpr double maximumWidth = 348.48;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* m_panel = nullptr;
    QWidget* m_button = nullptr;
    QString m_buttonText;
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
