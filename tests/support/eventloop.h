#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

// Runs the event loop until `done()` holds or `timeout` passes; returns whether it held.
template <typename Predicate>
bool waitUntil(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Runs `work` on a thread of its own while this (main) thread keeps its event loop going,
// as the application does with blocking calls that need the main thread meanwhile.
// Returns whether `work` ended within `timeout`; it is joined either way.
template <typename Work>
bool runOffMain(Work work, std::chrono::milliseconds timeout)
{
    std::atomic<bool> done = false;
    std::thread worker([&] {
        work();
        done = true;
    });
    const bool ended = waitUntil([&] { return done.load(); }, timeout);
    worker.join();
    return ended;
}
