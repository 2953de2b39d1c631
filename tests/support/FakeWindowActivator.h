#pragma once

#include "platform/WindowActivator.h"

#include <QList>
#include <QSet>

namespace tessaryn::test {

// Window activation in memory: `active` is the active window, `existing` the windows that are
// still there; every activation is recorded.
class FakeWindowActivator : public WindowActivator {
public:
    quint64 active = 0;
    QSet<quint64> existing;
    QList<quint64> activations;
    bool compositor = true;

    quint64 activeWindow() override { return active; }
    bool exists(quint64 window) override { return existing.contains(window); }
    bool activate(quint64 window) override
    {
        activations.append(window);
        active = window;
        return true;
    }
    bool compositorActive() override { return compositor; }
};

} // namespace tessaryn::test
