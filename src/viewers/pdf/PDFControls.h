#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;

namespace corbelia {

class GlassIconButton;
class PDFState;
class ZoomControl;
class ZoomFitItem;

// The PDF's control strip: previous page, the editable page number with the
// page count, next page, and the zoom group with "Actual size" and "Fit
// width". It changes the document only through its PDFState.
class PDFControls : public QWidget {
    Q_OBJECT
public:
    static constexpr double stackBelow = 462.00000000000006;
    static constexpr double compactBelow = 704;

    PDFControls(PDFState& state, double width, QWidget* parent = nullptr);

    // What the page field keeps of typed text: numeric characters only, at
    // most as many as the page count has digits.
    static QString filterDraft(const QString& typed, int count);
    static int digits(int count);
    // Goes to the typed page when it reads as a decimal number; true when
    // it did.
    bool submit(const QString& draft);

    void setWidth(double width);
    bool stacked() const { return m_stacked; }
    ZoomControl* zoomControl() const { return m_zoom; }
    QSize sizeHint() const override;

private:
    void sync();
    void arrange();
    QPointer<PDFState> m_state;
    double m_width;
    bool m_stacked = false;
    QWidget* m_pageGroup;
    GlassIconButton* m_previous;
    GlassIconButton* m_next;
    QLineEdit* m_field;
    QLabel* m_count;
    ZoomControl* m_zoom;
    ZoomFitItem* m_fit;
};

} // namespace corbelia
