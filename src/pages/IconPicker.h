#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QScrollArea;

namespace corbelia {

class GlassButton;

// The panel in which a page's icon is chosen: a search field over the emoji
// in their groups (the recent ones first), and "Remove icon". It sits in the
// dark menu panel and draws in white.
class IconPickerView : public QWidget {
    Q_OBJECT
public:
    struct Section {
        QString id;
        QStringList emoji;
    };

    IconPickerView(std::optional<QString> value, std::function<void(const std::optional<QString>&)> pick,
                   QWidget* parent = nullptr);

    // The query trimmed of spaces and tabs and lowercased.
    static QString trimmedQuery(const QString& query);
    // "Recent" and the groups for an empty query; else one "Results" section
    // of every emoji whose name holds the query.
    static std::vector<Section> emojiSections(const QString& query);

    QLineEdit* field() const { return m_field; }
    const std::vector<Section>& sections() const { return m_sections; }
    // Return in the field: the first emoji shown, if any.
    void submit();
    QSize sizeHint() const override;

    // Opens the picker's menu for a page below the anchor; the pick closes
    // it, notes an emoji among the recent ones and sets the page's icon.
    static void open(const QString& pageID, const std::optional<QString>& icon, const QRectF& anchor);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Grid;
    void refresh();
    std::optional<QString> m_value;
    std::function<void(const std::optional<QString>&)> m_pick;
    std::vector<Section> m_sections;
    QWidget* m_tab;
    QLineEdit* m_field;
    QScrollArea* m_scroll;
    Grid* m_grid;
    GlassButton* m_remove;
    GlassButton* m_clear;
};

} // namespace corbelia
