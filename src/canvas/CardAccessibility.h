#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QString>

namespace corbelia {

class CanvasScreen;
struct CardSlot;

// What assistive technologies see of the canvas: the screen with its
// widgets (the chrome, the rename field while a title is edited) and one
// button element per drawn card, read by its label and value, selected
// when the card is, with two actions: open (as a click on the card) and
// show its menu (at the card's top-right corner). The card elements are
// made as they are asked for and dropped when their card is no longer
// drawn. Main thread only.
class CanvasScreenAccessible : public QAccessibleWidget {
public:
    explicit CanvasScreenAccessible(CanvasScreen* screen);
    ~CanvasScreenAccessible() override;

    // Makes the screens of the canvas answer with this (once per process).
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    CanvasScreen* screen() const;
    QAccessibleInterface* card(const QString& key) const;
    void prune() const;

    mutable QHash<QString, QAccessible::Id> m_cards;
};

// One card of the canvas as an element: a button.
class CardAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CardAccessible(CanvasScreen* screen, QString key);

    const QString& key() const { return m_key; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    const CardSlot* slot() const;

    QPointer<CanvasScreen> m_screen;
    QString m_key;
};

} // namespace corbelia
