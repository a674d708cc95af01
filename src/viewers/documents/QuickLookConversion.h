#pragma once

#include "media/DocumentConverter.h"

#include <QObject>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

namespace corbelia {

// The preview service of this platform for the formats the application does
// not read itself: the document converter, when installed, turns a file into
// a PDF in a temporary folder of its own. A new start ends the conversion
// under way; the made PDF lives as long as this object or until the next
// start. The caller waits `wait` ms: past that it is told the conversion
// failed, and is still given the PDF should the converter finish before its
// own limit. Ending one never waits for the converter. Main thread only.
class QuickLookConversion : public QObject {
    Q_OBJECT
public:
    // `wait` and `end`: how long the caller waits, and how long the
    // converter may run, in milliseconds.
    explicit QuickLookConversion(QObject* parent = nullptr, int wait = DocumentConverter::waitMs,
                                 int end = DocumentConverter::endMs);
    ~QuickLookConversion() override;

    // The converter program, or empty when none is installed.
    static QString converter();

    // Converts `path`; ends in made() or failed(), or in failed() then
    // made() when the conversion outlasts the wait, unless a later start or
    // the object's end comes first.
    void start(const QString& path);
    bool running() const { return m_conversion && m_conversion->running(); }
    // The PDF made by the last conversion that succeeded; empty before.
    const QString& made() const { return m_made; }

Q_SIGNALS:
    void madeReady(const QString& pdf);
    void failed();

private:
    void stop();
    void converted(DocumentConverter::Outcome outcome);

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QTemporaryDir> m_pending;
    std::unique_ptr<DocumentConverter> m_conversion;
    QTimer m_wait;
    int m_endMs = DocumentConverter::endMs;
    bool m_told = false; // the caller heard of a failure already
    QString m_made;
};

} // namespace corbelia
