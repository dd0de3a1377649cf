#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>

namespace oxel_gui {

// Keeps the window painted during a long loop on the GUI thread without
// paying a full event round for every element: pending events are processed
// at the first call and then at most every interval. User input waits (the
// screen is locked or being rebuilt).
class EventPump
{
public:
    explicit EventPump(int intervalMs = 25) : m_interval(intervalMs) {}

    void operator()()
    {
        if (m_clock.isValid() && m_clock.elapsed() < m_interval)
            return;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_clock.start();
    }

private:
    QElapsedTimer m_clock;
    int m_interval;
};

} // namespace oxel_gui

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <exception>
#include <functional>
#include <iostream>
#include <thread>

namespace oxel_gui {

// Runs the work on a thread of its own while the GUI thread goes on painting
// (user input waits); tick runs on the GUI thread every interval, to show how
// far the work got. Answers once the work has ended. The work touches no
// widget or model: only ids, keys and the store.
inline void runBesideGuiThread(const std::function<void()>& work, const std::function<void()>& tick,
                               int intervalMs = 50)
{
    QEventLoop loop;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        try {
            work();
        } catch (const std::exception& e) {
            std::cout << e.what() << std::endl;
        }
        finished = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (tick)
            tick();
    });
    timer.start(intervalMs);
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
}

} // namespace oxel_gui
