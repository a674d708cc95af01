#pragma once

#include "pages/document/PageSettings.h"

#include <QLineEdit>
#include <functional>

namespace corbelia {

// The large title line above a page's text, in the page's font. It hands
// the keys that leave it to its column: Return splits the title at the
// caret, Down, Right at the end and Tab go into the text, Escape leaves.
// "Corbelia" shows in grey while it is empty. Read-only (selectable) while
// the page is locked.
class PageTitleField : public QLineEdit {
    Q_OBJECT
public:
    explicit PageTitleField(QWidget* parent = nullptr);

    void setPageFont(PageSettings::Font font);
    void setLocked(bool locked);
    bool locked() const { return m_locked; }
    // The field's height: one line plus half the title spacing above and below.
    double fieldHeight() const;

    static QFont titleFont(PageSettings::Font font);
    static double titleTracking(PageSettings::Font font);
    // The title with its CR LF pairs, LFs and CRs each made one space.
    static QString flattened(const QString& title);
    // Where Return splits the title: the part kept and the part carried
    // into the text, both trimmed of spaces and tabs. With nothing to carry
    // the title stays as it is.
    static std::pair<QString, QString> split(const QString& title, int at);

    std::function<void()> onReturn;
    std::function<void()> onEnterText; // Down, Right at the end, Tab
    std::function<void()> onEscape;
    std::function<void()> onFocusOut;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool event(QEvent* event) override;

private:
    void restyle();
    // The grey "Corbelia" of an untitled page, where a placeholder goes.
    void paintUntitledName();
    bool m_composing = false;
    PageSettings::Font m_font = PageSettings::Font::standard;
    bool m_locked = false;
};

} // namespace corbelia
