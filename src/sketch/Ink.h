#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace corbelia::Ink {

// The seven pens, in the order the pen tray shows them. Stored and passed
// around as their raw names ("pencil", "pen", ...).
enum class PenID { pencil, pen, fineliner, marker, highlighter, brush, fountain };

// One pen of the catalogue: what a stroke of it gets while the user has not
// tuned it, and the letter that picks it while sketching.
struct Pen {
    PenID id;
    QString name;
    QChar key;
    double defaultSize;
    double defaultOpacity;
    std::optional<QString> defaultColor; // only pens that come with a colour
    bool multiply;                       // blended by multiplying
};

// The catalogue, one entry per pen, in `PenID` order.
const QList<Pen>& pens();
const Pen& pen(PenID id);
QString rawValue(PenID id);
// The pen of a raw name; none for a name that is no pen's.
std::optional<PenID> penID(QStringView raw);

} // namespace corbelia::Ink
