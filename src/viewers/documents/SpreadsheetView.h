#pragma once

#include "office/sheets/SheetData.h"
#include "office/sheets/Workbook.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace corbelia {

class SheetPick;
class SheetPicker;
class SheetTable;
class ToolIcon;

// A workbook (CSV, TSV or XLSX) read-only, 100 rows a page: the sheet
// picker when there are several sheets, the notice when the reader cut the
// sheet, the page and the footer with the sheet's size and the pager.
// Opens and reads sheets away from the main thread; a reload keeps the
// sheet and page when they still exist. Never changes the file.
class SpreadsheetView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString url;
        qint64 byteSize = 0; // as the library knows it; 0 when unknown
        double version = 0;
        // The host's cell picking; the view hands it the shown rows.
        QPointer<SheetPick> pick;
    };
    explicit SpreadsheetView(const Inputs& inputs, QWidget* parent = nullptr);
    ~SpreadsheetView() override;

    // "1,000+ rows · 3 columns · Page 2 of 10"
    static QString footerText(const SheetData& sheet, qint64 page);
    static qint64 pageCount(const SheetData& sheet);
    static QString sheetCountText(qint64 count);

    // The viewer's ground behind the sheet (white until told).
    void setGround(const QColor& ground);
    // Shows a new version of the file; the same path and version do nothing.
    void update(const QString& url, double version);
    void select(const QString& name, qint64 page, bool reset);
    void showPage(qint64 page);

    const QString& active() const { return m_active; }
    qint64 page() const { return m_page; }
    const std::optional<SheetData>& sheet() const { return m_sheet; }
    const std::optional<QString>& failure() const { return m_failure; }
    bool opened() const { return m_book.has_value(); }
    QStringList names() const { return m_book ? m_book->names : QStringList(); }
    QString footer() const;
    QString notice() const;
    SheetPicker* picker() const { return m_picker; }

Q_SIGNALS:
    // The workbook, a sheet or a page came in or failed.
    void changed();

private:
    void load();
    void readSheet(const QString& name, qint64 page, bool reset);
    void rebuild();

    Inputs m_inputs;
    QString m_key;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::optional<Workbook::Opened> m_book;
    QString m_active;
    std::optional<SheetData> m_sheet;
    qint64 m_page = 0;
    std::vector<double> m_natural;
    std::optional<QString> m_failure;
    QWidget* m_bar = nullptr;
    SheetPicker* m_picker = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_notice = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_foot = nullptr;
    QLabel* m_footText = nullptr;
    ToolIcon* m_previous = nullptr;
    ToolIcon* m_next = nullptr;
};

} // namespace corbelia
