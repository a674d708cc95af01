#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

// The progress of one addition of files: the adding code feeds it the counts
// it found and added, and it decides whether a toast shows, what it says and
// how often it changes, so that short additions stay silent and long ones
// update about twice a second. Main thread only.
class ImportProgress : public QObject {
    Q_OBJECT
public:
    explicit ImportProgress(std::optional<int> total = std::nullopt, QObject* parent = nullptr);

    // Observed fields.
    int done() const { return m_done; }
    const std::optional<int>& total() const { return m_total; }
    void setTotal(const std::optional<int>& total);

    double started() const { return m_started; }
    const std::optional<QString>& toast() const { return m_toast; }
    double told() const { return m_told; }
    int found() const { return m_found; }
    bool finished() const { return m_finished; }

    void noteFound(int n);
    void noteDone(int n);
    void finish();

    // The texts of the toast.
    static QString lookingText(int found);
    static QString addingText(int done, const std::optional<int>& total);

    // Seconds on the clock the timing rules read; tests set their own.
    static void setClockForTesting(std::function<double()> clock);

Q_SIGNALS:
    void doneChanged();
    void totalChanged();

private:
    static double now();
    // Whether enough time has passed since the start and since the last show.
    bool mayTell(double now) const;
    void tell(const QString& text, double now);

    int m_done = 0;
    std::optional<int> m_total;
    double m_started = 0;
    std::optional<QString> m_toast;
    double m_told = 0;
    int m_found = 0;
    bool m_finished = false;
};

} // namespace corbelia
