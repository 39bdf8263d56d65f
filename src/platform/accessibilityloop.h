#pragma once

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// A thread of its own that runs a GLib main context of its own. The accessibility library
// talks to other programs from inside its event handling and waits for their answers;
// here that happens away from the thread that draws, and whoever asks something waits for
// the answer only until a deadline.
class AccessibilityLoop final
{
public:
    AccessibilityLoop();
    // Stops the loop and waits a moment for the thread; one stuck in a call to another
    // program is left behind rather than waited for.
    ~AccessibilityLoop();
    AccessibilityLoop(const AccessibilityLoop &) = delete;
    AccessibilityLoop &operator=(const AccessibilityLoop &) = delete;

    // The loop's context; sources attached to it run on the loop's thread.
    GMainContext *context() const { return m_context; }
    bool onLoop() const { return std::this_thread::get_id() == m_id; }

    // Runs `task` on the loop's thread, after the tasks posted before it.
    void post(std::function<void()> task);

    // Runs `task` on the loop's thread and returns its result, or nothing when it has not
    // finished within `deadline`. A task whose deadline has passed before its turn came is
    // skipped, so that a slow answer does not make the questions queued behind it slow
    // too; one already running finishes, and its result is dropped. Called on the loop's
    // thread, it runs `task` at once.
    template <typename T>
    std::optional<T> ask(std::function<T()> task, std::chrono::milliseconds deadline)
    {
        if (onLoop()) {
            return task();
        }
        struct Answer
        {
            std::mutex mutex;
            std::condition_variable ready;
            std::optional<T> value;
            bool abandoned = false;
        };
        auto answer = std::make_shared<Answer>();
        post([answer, task = std::move(task)] {
            {
                const std::lock_guard lock(answer->mutex);
                if (answer->abandoned) {
                    return;
                }
            }
            T value = task();
            const std::lock_guard lock(answer->mutex);
            answer->value.emplace(std::move(value));
            answer->ready.notify_all();
        });
        std::unique_lock lock(answer->mutex);
        if (!answer->ready.wait_for(lock, deadline, [&] { return answer->value.has_value(); })) {
            answer->abandoned = true;
        }
        return std::move(answer->value);
    }

private:
    void run();

    GMainContext *m_context;
    GMainLoop *m_loop;
    std::thread::id m_id;
    std::thread m_thread;
    // Set by the thread as it leaves the loop, for a destructor that waits only so long.
    struct Ending
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    std::shared_ptr<Ending> m_ending = std::make_shared<Ending>();
};
