#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace corbelia {

class Library;

// The fans of the open library as the canvas reads them: each fan's folder,
// place, title and live members in order, read from the library's fans
// tables. So far it only reads; making and changing fans comes with the
// canvas. Main thread only.
class Fans : public QObject {
    Q_OBJECT
public:
    struct Fan {
        QString id;
        std::optional<QString> parentID;
        double x = 0;
        double y = 0;
        QString title;
        QStringList memberIDs; // the live members, in order
        bool operator==(const Fan&) const = default;
    };

    static Fans& shared();

    // Rereads the fans of `library` (the shared one by default).
    void load(Library* library = nullptr);
    // The fans of the current space in a folder (none: the top level),
    // oldest first.
    QList<Fan> fans(const std::optional<QString>& folderID) const;
    int revision() const { return m_revision; }

Q_SIGNALS:
    void revisionChanged();

private:
    Fans() = default;
    struct Stored {
        Fan fan;
        QString spaceID;
        double createdAt = 0;
    };
    QList<Stored> m_stored;
    QString m_spaceID;
    int m_revision = 0;
};

} // namespace corbelia
