#pragma once

#include "viewers/pdf/PDFDocument.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corbelia {

class DocFind;
class FindBar;
class PDFKitView;
class PDFState;
class QuickLookConversion;

// A preview of a format the application does not read itself: LibreOffice,
// when installed, converts the file to PDF in a temporary folder (started
// directly with an argument list, never through a shell), and the PDF view
// shows the result; without it, or when the conversion fails, the
// "No preview for this format" panel shows instead. A new version of the
// same file converts again. A viewer that lends it its document find gets
// Ctrl+F over the converted document: the find counts the phrase's matches
// in the PDF, shows the current one and the shared find bar top right.
// Main thread only.
class QuickLookView : public QWidget {
    Q_OBJECT
public:
    QuickLookView(const QString& url, double version, QWidget* parent = nullptr);
    ~QuickLookView() override;

    void update(const QString& url, double version);
    // The panel shown in place of a preview that cannot be made.
    static QWidget* noPreview(const QString& url, QWidget* parent);
    bool converted() const { return m_pdf != nullptr; }
    bool unavailable() const { return m_unavailable != nullptr; }
    // Searches the converted document for `finder` once it shows; the bar
    // keeps clear of the viewer's top room of `viewerTop` points.
    void lendFind(DocFind* finder, double viewerTop);
    FindBar* findBar() const { return m_findBar; }
    PDFKitView* pdfView() const { return m_pdf; }
    PDFState* pdfState() const { return m_state.get(); }
    // Narrows the converted page to the column [x, x + width) of the view;
    // none fills the view.
    void setColumn(std::optional<std::pair<int, int>> column);

Q_SIGNALS:
    void settled();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void convert();
    void showMade(const QString& made);
    void showUnavailable();
    void attachFind();
    void detachFind();
    void syncFindBar();
    void countMatches(const QString& phrase, std::function<void(int)> reply);
    void showMatch(const QString& phrase, int index);
    void clearMatch();
    QRect pageFrame() const;
    QString m_url;
    double m_version;
    QuickLookConversion* m_conversion = nullptr;
    std::unique_ptr<PDFState> m_state;
    QWidget* m_loading = nullptr;
    PDFKitView* m_pdf = nullptr;
    QWidget* m_unavailable = nullptr;
    QString m_made; // the converted PDF
    QPointer<DocFind> m_finder;
    int m_findToken = 0;
    double m_viewerTop = 0;
    FindBar* m_findBar = nullptr;
    // The matches of each phrase searched in the PDF shown now.
    QHash<QString, std::vector<PDFSelection>> m_found;
    bool m_litByFind = false;
    std::optional<std::pair<int, int>> m_column;
};

} // namespace corbelia
