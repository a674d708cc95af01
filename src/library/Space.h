#pragma once

#include <QString>
#include <optional>

namespace corbelia {

// One row of the table spaces, without its created_at.
struct Space {
    enum class Mode { local, synced, shared };

    QString id;
    QString slug;
    QString name;
    Mode mode = Mode::local;
    QString folder;

    bool operator==(const Space&) const = default;

    static QString toText(Mode mode);
    static std::optional<Mode> modeFromText(const QString& text);
};

size_t qHash(const Space& space, size_t seed = 0);

} // namespace corbelia
