#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace corbelia {

// The live widths of the two columns of a divider while it is dragged; the
// split layout's columns read them instead of their computed widths, so a
// drag moves two columns without a layout pass per pointer movement. Main
// thread only.
class PaneDrag : public QObject {
    Q_OBJECT
public:
    static PaneDrag& shared();
    const QHash<QString, double>& widths() const { return m_widths; }
    void setWidths(const QHash<QString, double>& widths)
    {
        if (m_widths == widths) return;
        m_widths = widths;
        Q_EMIT widthsChanged();
    }

Q_SIGNALS:
    void widthsChanged();

private:
    QHash<QString, double> m_widths;
};

} // namespace corbelia
