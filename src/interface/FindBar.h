#pragma once

#include <QString>
#include <QWidget>

namespace corbelia {

class FindBarChrome;

// What a find bar shows and drives: the find of one shown document. A model
// tells every change of what it shows through `changed`. Main thread only.
class FindBarModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Hosts mount the bar while this holds; the bar itself does not read it.
    virtual bool isOpen() const = 0;
    virtual const QString& query() const = 0;
    virtual void setQuery(const QString& query) = 0;
    virtual int count() const = 0;
    // 1-based; 0 when no match is current.
    virtual int current() const = 0;
    // Grows by one with each request that the field take the focus.
    virtual int focusTurn() const = 0;
    // The document has no searchable text at all.
    virtual bool noText() const = 0;
    // The last search has run to its end.
    virtual bool finished() const = 0;
    virtual QString placeholderText() const = 0;
    // -1 previous, +1 next, wrapping around.
    virtual void step(int delta) = 0;
    virtual void close() = 0;
    virtual void scheduleSearch() = 0;

Q_SIGNALS:
    void changed();
};

// The find bar of a shown PDF or document: the shared chrome filled from a
// model. It keeps nothing but what it last showed, to tell changes apart.
class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(FindBarModel& find, QWidget* parent = nullptr);
    FindBarChrome* chrome() const { return m_chrome; }
    QSize sizeHint() const override;
    QString countText() const;
    QString spokenCount() const;

    // The count as shown and as spoken; the phrase is tested as typed.
    static QString countText(const QString& query, bool noText, bool finished, int current, int count);
    static QString spokenCount(const QString& query, bool noText, bool finished, int current, int count);
    // What a finished search says aloud; empty when nothing is said.
    static QString announcement(const QString& query, bool noText, int count);

private:
    void sync();
    FindBarModel& m_find;
    FindBarChrome* m_chrome;
    QString m_query;
    int m_focusTurn = 0;
    bool m_finished = false;
    int m_current = 0;
};

} // namespace corbelia
