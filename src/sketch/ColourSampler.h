#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace corbelia {

// Picks one colour from anywhere on the screen through the desktop portal's
// colour picker: `picked` gets "#rrggbb" in lower case. Nothing happens
// when the person cancels or no portal answers; grabbing the screens
// ourselves would show a still that the desktop may not allow us to read
// and that goes stale under moving windows. Main thread only.
class ColourSampler : public QObject {
    Q_OBJECT
public:
    explicit ColourSampler(QObject* parent = nullptr);
    ~ColourSampler() override;

    // Starts a pick; nothing while one is under way.
    void pick();
    bool picking() const { return m_picking; }

    // A portal colour (red, green and blue from 0 to 1) as "#rrggbb", each
    // channel times 255 and cut toward zero; none for values out of range.
    static std::optional<QString> hexOf(double red, double green, double blue);

Q_SIGNALS:
    void picked(const QString& hex);
    // A pick is over, with a colour or without one.
    void finished();

private Q_SLOTS:
    void portalAnswered(uint response, const QVariantMap& results);

private:
    void stopListening();
    void end();

    bool m_picking = false;
    QString m_request; // the portal's request object, while it is open
};

} // namespace corbelia
