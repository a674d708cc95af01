#pragma once

#include "palette/Palette.h"

#include <QKeyEvent>
#include <map>
#include <vector>

namespace corbelia::test {

// A clock the test moves by hand: delayed work runs, in time order, only
// when the clock is advanced past it.
class ManualClock : public PaletteClock {
public:
    // Work is keyed by due time and then by a rising id, so two pieces due at the same moment both
    // fit in the map and run in the order they were asked for.
    Cancel after(double seconds, std::function<void()> work) override
    {
        const int id = ++m_next;
        m_work.emplace(std::pair(m_time + seconds, id), std::move(work));
        auto* self = this;
        // The key is worked out now, so cancelling still finds the entry after time has moved on.
        // Once the work has run, or on a second call, there is nothing left to erase.
        return [self, key = std::pair(m_time + seconds, id)] { self->m_work.erase(key); };
    }
    // The date stands apart from the running time: advance() does not change it, a test sets
    // m_today itself.
    Date now() const override { return m_today; }
    void advance(double seconds)
    {
        const double until = m_time + seconds;
        // Work added by other work also runs if it falls within the span: 0.1 s followed by
        // another 0.1 s both run in advance(0.2). The small margin absorbs rounding, as 0.1 + 0.2
        // comes out slightly above 0.3.
        while (!m_work.empty() && m_work.begin()->first.first <= until + 1e-9) {
            auto it = m_work.begin();
            // Set before the work runs, so a delay it asks for counts from its own due time and
            // not from the end of the span.
            m_time = it->first.first;
            // Taken out of the map before the call, because the work may add or cancel entries
            // itself.
            auto work = std::move(it->second);
            m_work.erase(it);
            work();
        }
        m_time = until;
    }
    size_t waiting() const { return m_work.size(); }
    Date m_today = Date::now();

private:
    double m_time = 0;
    int m_next = 0;
    std::map<std::pair<double, int>, std::function<void()>> m_work;
};

// The literal and meaning searches as the test answers them: every call is
// kept, title matches go out during the call when given, the rest when the
// test says.
struct FakeSearches {
    struct Call {
        QString query;
        bool titleOnly;
        std::optional<NodeKind> kind;
        std::optional<QString> within;
        Search::Deliver then;
    };
    std::vector<Call> calls;
    std::vector<std::pair<QString, std::function<void(const QList<MeaningHit>&)>>> meaning;
    // When left unset, no early title matches go out and a search stays silent until the test
    // calls its kept callback.
    std::function<Search::Hits(const QString&)> titles;
    QList<Node> recent;
    IndexProgress progress;
    bool smartReady = false;
    std::optional<QString> smartLine;

    // The functions read the fields at each call, so a test may change them after handing the
    // sources over.
    PaletteSources sources()
    {
        PaletteSources s;
        s.find = [this](const QString& q, bool titleOnly, std::optional<NodeKind> kind,
                        const std::optional<QString>& within, int, Search::Deliver early, Search::Deliver then) {
            // Recorded before any early matches go out, so the call is already listed if they set
            // off another one.
            calls.push_back({q, titleOnly, kind, within, std::move(then)});
            if (titles && early) early(titles(q));
        };
        s.closest = [this](const QString& q, int, std::function<void(const QList<MeaningHit>&)> then) {
            meaning.emplace_back(q, std::move(then));
        };
        // Keeps the order of the list and applies the limit after the kind filter, so nodes of
        // other kinds do not use it up.
        s.recents = [this](std::optional<NodeKind> kind, const std::optional<QString>&, int limit) {
            QList<Node> out;
            for (const Node& node : recent)
                if ((!kind || node.kind == *kind) && out.size() < limit) out.append(node);
            return out;
        };
        s.progress = [this] { return progress; };
        s.smartReady = [this] { return smartReady; };
        s.smartStatusLine = [this] { return smartLine; };
        return s;
    }
};

// The window as a test sees it: what the palette asked of it is written down.
struct FakeHost : PaletteHost {
    QStringList asked;
    QStringList saved;
    QStringList events;
    bool onboardingShown = false;
    bool isSearchShortcut(const QKeyEvent* event) override
    {
        // Ctrl has to be the only modifier apart from the keypad flag, so Ctrl+Shift+K does not
        // count.
        return event->key() == Qt::Key_K && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
    }
    bool isOpenBeside(const QKeyEvent* event) override
    {
        // Enter on the keypad carries the keypad flag, which is masked out so that Alt with either
        // key matches.
        return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
               (event->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
    }
    bool recordingShortcut() override { return false; }
    bool onboarding() override { return onboardingShown; }
    void closeTransientLayers() override {}
    bool mainVisible() override { return true; }
    bool pageShown() override { return false; }
    std::optional<QString> webURL(const QString& text) override
    {
        if (text.startsWith(u"www.") || text.endsWith(u".com")) return QStringLiteral("https://") + text;
        return std::nullopt;
    }
    bool saveWebsite(const QString& url) override
    {
        saved.append(url);
        return true;
    }
    void askCoworker(const QString& text) override { asked.append(text); }
    void track(const QString& event, const QVariantMap& properties) override
    {
        QStringList parts{event};
        // The map is walked in key order, so the written line does not depend on the order in
        // which properties were set.
        for (auto it = properties.begin(); it != properties.end(); ++it)
            parts.append(it.key() + u'=' + it.value().toString());
        events.append(parts.join(u' '));
    }
};

inline Search::Hit hitOf(const Node& node, std::optional<QString> snippet = std::nullopt,
                         std::optional<int> page = std::nullopt)
{
    // Node "n1" on page 3 gets the id "n1#3" and without a page just "n1", so hits on different
    // pages of one file stay apart.
    return {node.id + (page ? u'#' + QString::number(*page) : QString()), node, std::move(snippet), page};
}

} // namespace corbelia::test
