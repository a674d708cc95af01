#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

namespace corbelia {

class SQLite;

// Turns an exported library (one JSON document and a folder of uploaded
// files) into a new library folder with its database, in one run started
// from the command line. It never touches a folder that already holds a
// library database.
class Importer {
public:
    // The one error of a run; its description follows "Import failed: ".
    class Failure : public std::exception {
    public:
        explicit Failure(QString description);
        const QString& description() const { return m_description; }
        const char* what() const noexcept override { return m_what.constData(); }

    private:
        QString m_description;
        QByteArray m_what;
    };

    struct Counts {
        int folders = 0;
        int files = 0;
        int links = 0;
        int pages = 0;
        int inTrash = 0;
        int thumbnails = 0;
        int websitePictures = 0;
        int indexedTexts = 0;
        int missing = 0;
        double seconds = 0;
        QString summary() const;
    };

    QString exportFile; // the export's JSON file
    QString uploads;    // the folder the export's storage keys are relative to
    QString root;       // the library root to create

    // The importer the arguments ask for ("--import FILE [--uploads DIR]",
    // a leading tilde expanded), into `root`; none without "--import" and a
    // value after it.
    static std::optional<Importer> fromArguments(const QStringList& arguments, const QString& root);
    // Runs the import and reports it on standard output or standard error;
    // returns the exit status (0 or 1).
    int runAndReport();

    Counts run();

    static std::optional<double> date(const QJsonValue& value);
    static bool isDeleted(const QJsonObject& node);

private:
    struct Run;
    void writeAll(Run& run, SQLite& db);
};

} // namespace corbelia
