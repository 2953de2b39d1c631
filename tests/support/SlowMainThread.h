#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <chrono>
#include <thread>

namespace tessaryn::test {

// Makes every queued call on the main thread cost some time, as on a loaded machine or in a
// sanitizer build: a reply flooding in then arrives faster than this thread takes it.
class SlowMainThread : public QObject {
public:
    explicit SlowMainThread(std::chrono::microseconds cost) : m_cost(cost)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~SlowMainThread() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            std::this_thread::sleep_for(m_cost);
        return false;
    }

private:
    std::chrono::microseconds m_cost;
};

} // namespace tessaryn::test
