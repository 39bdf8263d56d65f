#pragma once

#include "voiceerror.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// The result of work done off the main thread: a value, or the error it threw.
template <typename T>
class Outcome final
{
public:
    static Outcome success(T value)
    {
        Outcome outcome;
        outcome.m_value.emplace(std::move(value));
        return outcome;
    }
    static Outcome failure(const std::exception_ptr &error)
    {
        Outcome outcome;
        outcome.m_error = error;
        return outcome;
    }

    bool ok() const { return m_value.has_value(); }
    // The value; rethrows the error of a failed outcome.
    T &value()
    {
        if (m_error) {
            std::rethrow_exception(m_error);
        }
        return *m_value;
    }
    // What the user is shown for the error of a failed outcome.
    QString failure() const { return describe(m_error); }

private:
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

namespace Background {

// The most runs that may be under way at once: the status poll, a user's command, the
// microphone list, the last-dictation lookup, the insertion worker and the live
// session's own calls, with room to spare.
inline constexpr int concurrentRuns = 16;

// The threads every background run uses. A pool of our own, never Qt's global one: that
// is sized to the processors, so on a small machine a slow poll would hold back the next
// command. Idle threads end after a while, so a quiet application keeps none.
inline QThreadPool &pool()
{
    struct Pool final : QThreadPool
    {
        Pool() { setMaxThreadCount(concurrentRuns); }
    };
    static Pool threads;
    return threads;
}

// Runs `work` on a pool thread and hands its Outcome to `done` on the main thread,
// unless `context` has been destroyed by then.
template <typename Work, typename Done>
void run(QObject *context, Work work, Done done)
{
    using Result = std::invoke_result_t<Work &>;
    QPointer<QObject> guard(context);
    pool().start([guard, work = std::move(work), done = std::move(done)]() mutable {
        auto outcome = [&] {
            try {
                return Outcome<Result>::success(work());
            } catch (...) {
                return Outcome<Result>::failure(std::current_exception());
            }
        }();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done = std::move(done), outcome = std::move(outcome)]() mutable {
                if (guard) {
                    done(std::move(outcome));
                }
            },
            Qt::QueuedConnection);
    });
}

} // namespace Background
