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
