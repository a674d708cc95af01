#pragma once

#include "coworker/CoworkerThread.h"

#include <QScrollArea>
#include <QWidget>

class QLineEdit;

namespace corbelia {

class PanelButton;

// A row of the conversation lists: a title, and at its end the day it was
// last used, a check for the open one or the resumable badge.
class ConversationRow : public QWidget {
    Q_OBJECT
public:
    ConversationRow(int index, const QString& title, QWidget* parent = nullptr);
    int index() const { return m_index; }
    void setTrailing(const QString& date, bool current, bool resumable);
    void setNewRow(bool on)
    {
        m_newRow = on;
        update();
    }
    void setLit(bool on);
    bool lit() const { return m_lit; }
    // Ringed as the keyboard's row of a list that holds the keyboard.
    void setRinged(bool on);
    // A Tab stop, ringed while it holds the keyboard and chosen by Space,
    // Return or Enter, where nothing else steps through the rows.
    void setTabStop(bool on) { setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus); }
    const QString& title() const { return m_title; }
    // The rename field in place of the title, or none.
    void setRenaming(bool on, const QString& name);
    QLineEdit* renameField() const { return m_rename; }

Q_SIGNALS:
    void chosen();
    void hovered(QPointF global);
    void left();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    int m_index;
    QString m_title;
    QString m_date;
    bool m_current = false;
    bool m_resumable = false;
    bool m_newRow = false;
    bool m_lit = false;
    bool m_ringed = false;
    QLineEdit* m_rename = nullptr;
};

// A conversation's title in the lists: its own, else one made from its
// first question, else "Conversation".
QString listedTitle(const CoworkerThread& thread);

// The earlier conversations in place of the open one: New conversation,
// one row per conversation with turns, the open one checked, highlighted
// by keyboard and pointer alike; a row menu renames or deletes; the footer
// pages in older ones and opens the memory. To assistive technologies the
// rows are one list, a single Tab stop, whose highlighted row is its
// focused item, heard as the arrow keys move it.
class HistoryList : public QScrollArea {
    Q_OBJECT
public:
    explicit HistoryList(double maxHeight, QWidget* parent = nullptr);
    double heightAt(double width) const;
    QList<ConversationRow*> rows() const { return m_rows; }

Q_SIGNALS:
    void grew();

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void highlight();
    void arrange();
    void ring();
    // The row of the open conversation, or New conversation's.
    int openRow() const;
    double m_maxHeight;
    QWidget* m_content;
    // The rows' own box: the list readers hear and Tab stops on.
    QWidget* m_list;
    // The highlight moved under the pointer, not by a key: not announced.
    bool m_byPointer = false;
    QList<ConversationRow*> m_rows;
    QWidget* m_empty = nullptr;
    PanelButton* m_older;
    PanelButton* m_memory;
    std::optional<QPointF> m_pointer;
};

// Up to four recent conversations that are not only small talk, to take
// up again, and links to all of them and to the memory.
class RecentList : public QWidget {
    Q_OBJECT
public:
    explicit RecentList(QWidget* parent = nullptr);
    double heightAt(double width) const;
    QList<ConversationRow*> rows() const { return m_rows; }
    // The footer's words for the conversations link.
    static QString allLabel(int withTurns, int shown, bool more);
    static QList<CoworkerThread> chosen(const QList<CoworkerThread>& listed);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    QList<ConversationRow*> m_rows;
    PanelButton* m_all;
    PanelButton* m_memory;
    std::optional<QString> m_hovered;
};

} // namespace corbelia
