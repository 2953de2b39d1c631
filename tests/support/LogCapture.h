#pragma once

#include "model/Log.h"

#include <QStringList>

namespace tessaryn::test {

// Collects every log line written while it lives.
class LogCapture {
public:
    LogCapture()
    {
        m_previous = Log::setSink([this](const QString &line) { m_lines.append(line); });
    }
    ~LogCapture() { Log::setSink(std::move(m_previous)); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    bool contains(const QString &fragment) const
    {
        for (const QString &line : m_lines)
            if (line.contains(fragment))
                return true;
        return false;
    }
    QString joined() const { return m_lines.join(QLatin1Char('\n')); }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
    Log::Sink m_previous;
};

} // namespace tessaryn::test
