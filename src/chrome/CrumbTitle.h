#pragma once

#include "library/Node.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace corbelia {

class ChromeCanvas;
class GlassButton;

// The shown folder's title as the last crumb: a click opens a field in the
// same capsule; Return or a click elsewhere saves, Escape gives up.
class CrumbTitle : public QWidget {
    Q_OBJECT
public:
    CrumbTitle(ChromeCanvas& model, const Node& node, double inset, double height, QWidget* parent = nullptr);
    bool editing() const { return m_field != nullptr; }
    QLineEdit* field() const { return m_field; }
    void startEditing();
    void commit();
    void cancel();
    // The folder shown changed: an open edit is saved to the folder it began on.
    void setNode(const Node& node);
    QString shownTitle() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString currentTitle() const;
    void closeField();

    ChromeCanvas& m_model;
    Node m_node;
    double m_inset;
    double m_height;
    GlassButton* m_button = nullptr;
    QPointer<QLineEdit> m_field;
    std::optional<QString> m_editingID;
};

} // namespace corbelia
