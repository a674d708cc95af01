#pragma once

#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

class QProcess;

namespace corbelia {

class PDFKitView;
class PDFState;

// A preview of a format the application does not read itself: LibreOffice,
// when installed, converts the file to PDF in a temporary folder (started
// directly with an argument list, never through a shell), and the PDF view
// shows the result; without it, or when the conversion fails, the
// "No preview for this format" panel shows instead. A new version of the
// same file converts again. Main thread only.
class QuickLookView : public QWidget {
    Q_OBJECT
public:
    QuickLookView(const QString& url, double version, QWidget* parent = nullptr);
    ~QuickLookView() override;

    void update(const QString& url, double version);
    bool converted() const { return m_pdf != nullptr; }
    bool unavailable() const { return m_unavailable != nullptr; }
    // The converter program, or empty when none is installed.
    static QString converter();

Q_SIGNALS:
    void settled();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void convert();
    void showUnavailable();
    QString m_url;
    double m_version;
    std::unique_ptr<QTemporaryDir> m_folder;
    QPointer<QProcess> m_process;
    std::unique_ptr<PDFState> m_state;
    QWidget* m_loading = nullptr;
    PDFKitView* m_pdf = nullptr;
    QWidget* m_unavailable = nullptr;
};

} // namespace corbelia
