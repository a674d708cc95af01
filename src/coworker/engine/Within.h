#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace corbelia {

// Runs `operation`, which answers once through the callback it is given,
// and hands `done` its answer, or none when `seconds` pass first. Neither
// side is cancelled: a late answer is dropped, and the timer of an answer
// that came in time fires and does nothing. Main thread: both sides settle
// there, so `done` is called exactly once.
template <typename T> void within(double seconds, const std::function<void(std::function<void(T)>)>& operation,
                                  std::function<void(std::optional<T>)> done)
{
    struct Wait {
        bool settled = false;
        std::function<void(std::optional<T>)> done;
    };
    auto wait = std::make_shared<Wait>();
    wait->done = std::move(done);
    const auto settle = [wait](std::optional<T> value) {
        if (wait->settled) return;
        wait->settled = true;
        auto finish = std::move(wait->done);
        finish(std::move(value));
    };
    QTimer::singleShot(std::chrono::milliseconds(qint64(seconds * 1000)), QCoreApplication::instance(),
                       [settle] { settle(std::nullopt); });
    operation([settle](T value) { settle(std::move(value)); });
}

} // namespace corbelia
