#pragma once

#include "library/LinkItem.h"
#include "library/Node.h"

#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <optional>

class QLineEdit;

namespace corbelia {

class CanvasModel;

// The add-website field: a pop-up in the application's menu layer where a
// web address is typed or pasted and saved, on Return, as a link item in the
// folder the canvas shows. Main thread only.
class WebsiteField : public QWidget {
    Q_OBJECT
public:
    explicit WebsiteField(CanvasModel& model, QWidget* parent = nullptr);

    // Opens the field as the menu "website", 320 wide, above `anchor`'s start.
    static void present(CanvasModel& model, const QRectF& anchor);
    // The web address a typed text means, or none: the text as typed (its
    // scheme and host in the case given), with "https://" in front when it
    // has no scheme. `strict` (the palette's) also asks for a leading "www."
    // or a well-known top-level domain then.
    static std::optional<WebAddress> webURL(const QString& text, bool strict);
    static const QSet<QString>& knownTopLevelDomains();
    // Makes the link item at a free place near the camera; selects and
    // reveals it when the canvas is in front, else says in a toast where it
    // went. None when nothing was made (said in a toast too).
    static std::optional<Node> save(const WebAddress& address, CanvasModel& model);
    static QString hintSentence();

    // Return in the field.
    void submit();
    QString text() const;
    bool invalid() const { return m_invalid; }
    QLineEdit& field() const { return *m_field; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setInvalid(bool on);
    // The hint's height, wrapped to the field's text column.
    static double hintHeight(double width);

    QPointer<CanvasModel> m_model;
    QLineEdit* m_field;
    bool m_invalid = false;
};

} // namespace corbelia
