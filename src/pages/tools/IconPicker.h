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
class Library;

// The panel in which a page's icon is chosen: two tabs, "Emoji" (the
// recent emoji, then the groups) and "Icons" (the named symbols), a search
// field over the shown tab's grid, and "Remove icon". It sits in the dark
// menu panel and draws in white.
class IconPickerView : public QWidget {
    Q_OBJECT
public:
    enum class Tab { emoji, icons };
    struct Section {
        QString id;
        QStringList emoji;
    };

    IconPickerView(std::optional<QString> value, std::function<void(const std::optional<QString>&)> pick,
                   Tab tab = Tab::emoji, QWidget* parent = nullptr);

    // The tab a picker opens on for a page's icon: Icons for a symbol that
    // resolves, Emoji for everything else.
    static Tab initialTab(const std::optional<QString>& icon);
    // The query trimmed of spaces and tabs and lowercased.
    static QString trimmedQuery(const QString& query);
    // "Recent" and the groups for an empty query; else one "Results" section
    // of every emoji whose name holds the query.
    static std::vector<Section> emojiSections(const QString& query);
    // The cell's tooltip and accessible name.
    static QString cellLabel(const QString& name);

    Tab tab() const { return m_tab; }
    // Shows a tab; the query stays and the new grid starts at its top.
    void setTab(Tab tab);
    QLineEdit* field() const { return m_field; }
    // What the shown tab lists (the other tab's list is empty).
    const std::vector<Section>& sections() const { return m_sections; }
    // Return in the field: the first cell shown, if any.
    void submit();
    QSize sizeHint() const override;

    // Opens the picker's menu for a page of `library` below the anchor; the
    // pick closes it, notes an emoji among the recent ones and sets the
    // page's icon (unless the library has gone meanwhile).
    static void open(Library& library, const QString& pageID, const std::optional<QString>& icon,
                     const QRectF& anchor);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Grid;
    class TabButton;
    void refresh();
    bool showsNothing() const;
    std::optional<QString> m_value;
    std::function<void(const std::optional<QString>&)> m_pick;
    Tab m_tab;
    std::vector<Section> m_sections;
    QStringList m_symbols;
    TabButton* m_emojiTab;
    TabButton* m_iconsTab;
    QLineEdit* m_field;
    QScrollArea* m_scroll;
    Grid* m_grid;
    GlassButton* m_remove;
    GlassButton* m_clear;
};

} // namespace corbelia
