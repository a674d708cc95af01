#pragma once

#include "interface/Glass.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

class QLineEdit;

namespace corbelia {

class FileEdit;
class FindBarChrome;
class HTMLPage;

// The find of one text file viewer: the query, the number of matches and
// the selected one. The viewer hands it its own matching as three
// functions; a shown web page is searched by the web engine instead. Each
// viewer registers its model under its edit session, so the window's keys
// reach the find of the file on screen. Main thread only.
class TextFind : public QObject {
    Q_OBJECT
public:
    TextFind() = default;

    bool isOpen() const { return m_open; }
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    int count() const { return m_count; }
    int current() const { return m_current; }
    int focusTurn() const { return m_focusTurn; }

    // Collects the matches of a trimmed query: their number and the 1-based
    // match to show first.
    std::function<std::pair<int, int>(const QString&)> matches = [](const QString&) { return std::pair(0, 0); };
    std::function<void(int)> reveal = [](int) {};
    std::function<void()> cleared = [] {};
    QPointer<HTMLPage> web;
    QPointer<QWidget> text;
    // An editor's find also replaces: the match that is selected (true when
    // one was), or every match at once (how many), each one undoable step.
    // Left unset, the find only finds.
    std::function<bool(const QString&)> replaceSelected;
    std::function<int(const QString&)> replaceEvery;
    bool canReplace() const { return bool(replaceSelected) && bool(replaceEvery); }

    void open();
    // Opens the find with its replace field, where the find can replace.
    void openReplace();
    void close();
    bool replacing() const { return m_replacing; }
    const QString& replacement() const { return m_replacement; }
    void setReplacement(const QString& replacement);
    // Replaces the selected match and selects the next one; with no match
    // selected, only selects the next one.
    void replace();
    void replaceAll();
    void step(int delta);
    void scheduleSearch();
    void search();
    void select(int index);
    bool webShown() const;
    // The status of the bar, shown and spoken.
    QString statusText(bool webPage) const;
    QString spokenStatus(bool webPage) const;

    static void registerFor(TextFind* find, FileEdit* edit);
    static TextFind* finder(FileEdit* edit);
    static constexpr int debounce = 120;

Q_SIGNALS:
    void changed();
    void focusRequested();

private:
    void findInPage(bool backwards);
    template <typename T>
    void set(T& field, const T& value)
    {
        if (field == value) return;
        field = value;
        Q_EMIT changed();
    }

    bool m_open = false;
    bool m_replacing = false;
    QString m_query;
    QString m_replacement;
    int m_count = 0;
    int m_current = 0;
    int m_focusTurn = 0;
    bool m_notFound = false;
    QTimer* m_pending = nullptr;
};

class ReplaceRow;

// The bar of a text file's find: the field, "3/12" (or "Not found" over a
// web page), previous, next and Done, on the shared find-bar chrome; while
// the find replaces, a second capsule under it with the replacement and
// "Replace" and "All". Escape is the viewer's key.
class TextFindBar : public QWidget {
    Q_OBJECT
public:
    TextFindBar(TextFind& find, bool webPage, QWidget* parent = nullptr);
    QLineEdit* field() const;
    FindBarChrome* chrome() const { return m_chrome; }
    QString shownStatus() const;
    QSize sizeHint() const override;
    static constexpr double rowGap = 8.8;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void sync();
    void place();
    QPointer<TextFind> m_find;
    bool m_web;
    FindBarChrome* m_chrome;
    ReplaceRow* m_replace = nullptr;
};

// The replace capsule of the find bar: the replacement field and the
// "Replace" and "All" buttons, which answer only while there are matches.
class ReplaceRow : public GlassPill {
    Q_OBJECT
public:
    explicit ReplaceRow(TextFind& find, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    void sync();
    // Escape in the field; the bar's own.
    std::function<void()> escape;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<TextFind> m_find;
    QLineEdit* m_field;
    GlassTextButton* m_one;
    GlassTextButton* m_all;
};

} // namespace corbelia
