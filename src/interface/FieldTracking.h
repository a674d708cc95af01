#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QTextDocument;

namespace corbelia {

// Letter spacing for a text field: an invisible probe laid over the field
// finds the line edit or text view under its centre and keeps the spacing
// (absolute, in points) on its text, its placeholder and what is typed,
// through editing, focus changes and pastes. Main thread only.
class FieldTracking {
public:
    class Probe : public QWidget {
    public:
        explicit Probe(QWidget* host, double kern = 0);
        ~Probe() override;
        double kern() const { return m_kern; }
        // Every call looks again, on the next turn, for the field and
        // applies the spacing, also when the kern is the same.
        void setKern(double kern);
        QLineEdit* field() const;
        QWidget* textView() const { return m_textView; }
        bool attached() const { return m_field || m_textView; }

        void attach();
        void apply();
        void detach();
        bool isKerned(const QFont& font) const;
        bool isKerned(const QTextDocument& document) const;

    protected:
        bool event(QEvent* event) override;
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        void applyTo(QWidget* textView);
        void focusChanged(QWidget* now);
        void later();

        double m_kern = 0;
        // Held as widgets: a field being destroyed is no line edit any more.
        QPointer<QWidget> m_field;
        QPointer<QWidget> m_textView;
        QList<QMetaObject::Connection> m_observers;
        QMetaObject::Connection m_focusWatch;
        QPointer<QWidget> m_window;
    };

    // The editable line edit or text view under `point` of `content`'s
    // window space: the last one in the tree's order wins; hidden ones and
    // their insides are skipped.
    static QWidget* find(QWidget* content, const QPointF& point);
};

// Gives the field that `host` shows letter spacing: the probe covers the
// host and takes no clicks.
FieldTracking::Probe* fieldTracking(QWidget* host, double kern);

} // namespace corbelia
