#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace corbelia {

// The @-mention being typed in the coworker's field: where it starts, and
// the start the person dismissed so that it is not offered again. The
// completion list grows on it. Main thread; one for the process.
class CoworkerMention : public QObject {
    Q_OBJECT
public:
    static CoworkerMention& shared();
    // Where the mention begins in the field, none when none is typed.
    const std::optional<int>& start() const { return m_start; }
    void setStart(const std::optional<int>& start);
    const std::optional<int>& dismissed() const { return m_dismissed; }
    void setDismissed(const std::optional<int>& start);
    // No mention typed any more; the dismissed start goes too unless kept.
    void clear(bool keepDismissed);

Q_SIGNALS:
    void startChanged();

private:
    CoworkerMention() = default;
    std::optional<int> m_start;
    std::optional<int> m_dismissed;
};

} // namespace corbelia
