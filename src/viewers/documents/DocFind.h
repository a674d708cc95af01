#pragma once

#include "interface/FindBar.h"

#include <QPointer>
#include <functional>
#include <optional>

class QTimer;

namespace corbelia {

// The find of a document preview that draws the document itself. It
// searches nothing: the preview on screen lends it an engine, and the model
// keeps the rules — a debounced search, matches numbered from 1, stepping
// with wrap-around, and answers dropped when they belong to an older search
// or come after the find closed. One per viewer screen; previews come and go
// under it, and the token of each attachment keeps a replaced preview from
// taking away its successor's engine. Main thread only.
class DocFind : public FindBarModel {
    Q_OBJECT
public:
    struct Engine {
        // Counts the matches of a phrase and replies once, now or later, on
        // the main thread.
        std::function<void(const QString& phrase, std::function<void(int)> reply)> count;
        // Brings the index-th (1-based) match into view and marks it; the
        // direction is 0 for the first match after a count, else the step.
        std::function<void(const QString& phrase, int index, int direction)> show;
        // Takes away whatever the engine marked.
        std::function<void()> clear;
    };
    static constexpr int debounce = 120;

    explicit DocFind(QObject* parent = nullptr);

    bool isOpen() const override { return m_open; }
    const QString& query() const override { return m_query; }
    void setQuery(const QString& query) override;
    int count() const override { return m_count; }
    int current() const override { return m_current; }
    int focusTurn() const override { return m_focusTurn; }
    bool noText() const override { return false; }
    bool finished() const override { return m_finished; }
    QString placeholderText() const override { return QStringLiteral("Find in document"); }
    void step(int delta) override;
    void close() override;
    void scheduleSearch() override;

    bool hasEngine() const { return m_engine.has_value(); }
    bool searchPending() const;
    // Lends the engine of the preview shown now; the token detaches it.
    int attach(Engine engine);
    void detach(int token);
    void open();

private:
    void search();
    void answer(int token, const Engine& engine, const QString& phrase, int n);
    template <typename T>
    void set(T& field, const T& value)
    {
        if (field == value) return;
        field = value;
        Q_EMIT changed();
    }

    bool m_open = false;
    QString m_query;
    int m_count = 0;
    int m_current = 0;
    int m_focusTurn = 0;
    bool m_finished = false;
    std::optional<Engine> m_engine;
    int m_holder = 0;
    int m_searches = 0;
    QTimer* m_pending = nullptr;
};

} // namespace corbelia
