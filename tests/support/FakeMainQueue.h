#pragma once

#include "engine/MainQueue.h"

#include <QList>

#include <deque>
#include <functional>
#include <map>

namespace tessaryn::test {

// A main queue the test steps one turn at a time, with a virtual clock for the pauses: a
// pause moves the clock on by its length at once, runs what the test scheduled for that
// time, and goes on one turn later.
class FakeMainQueue : public MainQueue {
public:
    void post(std::function<void()> block) override { m_blocks.push_back(std::move(block)); }
    QCoro::Task<bool> pause(std::chrono::milliseconds time, CancellationToken token) override;

    // Runs the blocks that were queued before this call (blocks they post wait for the next
    // turn); returns how many ran.
    int runOneTurn();
    // Turns until nothing is queued (bounded).
    void runUntilIdle(int maxTurns = 10000);
    bool idle() const { return m_blocks.empty(); }

    double now() const { return m_nowMs; }
    // Runs fn when a pause brings the clock to atMs or past it.
    void at(double atMs, std::function<void()> fn) { m_scheduled.emplace(atMs, std::move(fn)); }
    // Every pause, in order.
    QList<int> pauses;

private:
    std::deque<std::function<void()>> m_blocks;
    std::multimap<double, std::function<void()>> m_scheduled;
    double m_nowMs = 0;
};

} // namespace tessaryn::test
