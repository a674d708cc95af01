#pragma once

#include "interface/FindBar.h"
#include "viewers/pdf/PDFDocument.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace corbelia {

class PDFPagesView;
class SerialQueue;

// Find in a shown PDF: searches the document on a worker thread with its
// own copy of the file, ignoring case and diacritics, collects up to 1000
// matches as they arrive, paints them in one colour and the current one in
// another, makes the first match at or after the reading page current,
// steps with wrap-around, scrolls the current match into view, and tells
// once per document whether the PDF has any text at all. Main thread only.
class PDFFind : public FindBarModel {
    Q_OBJECT
public:
    static constexpr int cap = 1000;
    static QColor matchColor() { return QColor::fromRgbF(1.0, 0.87, 0.2, 0.5); }
    static QColor currentColor() { return QColor::fromRgbF(1.0, 0.6, 0.2, 0.72); }
    static QString placeholder() { return QStringLiteral("Find in PDF"); }

    PDFFind();
    ~PDFFind() override;

    bool isOpen() const override { return m_isOpen; }
    const QString& query() const override { return m_query; }
    int count() const override { return m_count; }
    int current() const override { return m_current; }
    int focusTurn() const override { return m_focusTurn; }
    bool noText() const override { return m_noText; }
    bool finished() const override { return m_finished; }
    QString placeholderText() const override { return placeholder(); }
    const std::vector<PDFSelection>& matches() const { return m_matches; }
    bool searching() const { return m_searchRunning; }
    bool searchPending() const { return m_pending != nullptr; }

    void setView(PDFPagesView* view);
    PDFPagesView* view() const;
    // The 1-based page the reader is on.
    std::function<int()> readingPage = [] { return 1; };

    void setQuery(const QString& query) override;
    void open();
    void scheduleSearch() override;
    void searchSoon() { scheduleSearch(); }
    void step(int delta) override;
    void close() override;
    void reset();

    // Whether any page of the file has characters; true when the file
    // can't be opened. Any thread.
    static bool hasText(const QString& path);
    // Calls `found` with each match of a phrase in the PDF file at `path`,
    // in page order, ignoring case and diacritics, until it answers false or
    // `cancel` is set. Any thread.
    static void searchFile(const QString& path, const QString& phrase,
                           const std::function<bool(const PDFSelection&)>& found,
                           const std::atomic<bool>* cancel = nullptr);
    // Scrolls a match into view: left alone when it shows well inside the
    // view, else brought to a third from the top.
    static void reveal(PDFPagesView& view, const PDFSelection& selection);

private:
    void search();
    void stopFinding();
    void found(int search, const PDFSelection& selection);
    void finish(int search);
    void select(int number);
    void refreshHighlights();
    void refreshSoon();
    void checkText();
    void setCount(int count);
    void setCurrent(int current);

    bool m_isOpen = false;
    QString m_query;
    int m_count = 0;
    int m_current = 0;
    int m_focusTurn = 0;
    bool m_noText = false;
    bool m_finished = false;
    QPointer<PDFPagesView> m_view;
    std::vector<PDFSelection> m_matches;
    bool m_searchRunning = false;
    int m_searchID = 0;
    std::weak_ptr<PDFDocument> m_searched;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    QTimer* m_pending = nullptr;
    bool m_lightPending = false;
    std::weak_ptr<PDFDocument> m_textChecked;
    bool m_textCheckedSet = false;
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace corbelia
