#pragma once

#include "interface/Glass.h"

#include <QString>
#include <functional>

class QLabel;
class QLineEdit;

namespace corbelia {

// The chrome every find bar is built from: a glass capsule holding the field
// row (magnifier, the phrase, the count) and the previous, next and Done
// buttons. The bar that fills it gives the texts and the actions; the chrome
// keeps no state of its own.
class FindBarChrome : public GlassPill {
    Q_OBJECT
public:
    explicit FindBarChrome(const QString& prompt, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    // Puts the model's phrase into the field without counting as an edit.
    void showQuery(const QString& query);
    void setCount(const QString& shown, const QString& spoken, bool hiddenFromAccessibility);
    void focusField();
    // A field on the bar's glass: its face, light text and prompt.
    static QLineEdit* glassField(const QString& prompt, QWidget* parent);

    std::function<void(const QString&)> queryEdited;
    std::function<void(int)> step; // -1 previous, +1 next
    std::function<void()> done;
    // Escape in the field; unset, the key goes on to the host.
    std::function<void()> escape;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_field;
    QLabel* m_count;
};

} // namespace corbelia
