#pragma once

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

namespace corbelia {

// The preview service of this platform for the formats the application does
// not read itself: LibreOffice, when installed, converts a file to PDF in a
// temporary folder of its own, started directly with an argument list and
// never through a shell, with a private profile so that a running office
// suite of the user's is neither used nor disturbed. A new start ends the
// conversion under way; the made PDF lives as long as this object or until
// the next start. An Office package our readers refuse as hostile fails
// without being converted; a conversion that runs past limitMs is ended and
// fails.
// Ending one never waits for the converter. Main thread only.
class QuickLookConversion : public QObject {
    Q_OBJECT
public:
    static constexpr int limitMs = 60'000;

    // `limit`: how long a conversion may run, in milliseconds.
    explicit QuickLookConversion(QObject* parent = nullptr, int limit = limitMs);
    ~QuickLookConversion() override;

    // The converter program, or empty when none is installed.
    static QString converter();

    // Converts `path`; ends in exactly one of made() and failed(), unless a
    // later start or the object's end comes first.
    void start(const QString& path);
    bool running() const { return m_checking || m_process != nullptr; }
    // The PDF made by the last conversion that succeeded; empty before.
    const QString& made() const { return m_made; }

Q_SIGNALS:
    void madeReady(const QString& pdf);
    void failed();

private:
    void stop();
    void launch(const QString& path);
    void giveUp();

    std::unique_ptr<QTemporaryDir> m_folder;
    QPointer<QProcess> m_process;
    QTimer m_limit;
    int m_limitMs = limitMs;
    quint64 m_turn = 0;     // ends a check still running when a new start or a stop comes
    bool m_checking = false;
    QString m_made;
};

} // namespace corbelia
