#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tessaryn::test {

// Writes the samples into the pipe as the sound server reads it, within a bound; a thread of
// its own, since the pipe only takes what the server has made room for.
class PipeWriter {
public:
    PipeWriter(const QString &path, QByteArray bytes)
        : m_thread([this, path, bytes = std::move(bytes)] { write(path, bytes); })
    {
    }
    ~PipeWriter() { m_thread.join(); }
    bool done() const { return m_done; }
    bool succeeded() const { return m_succeeded; }

private:
    void write(const QString &path, const QByteArray &bytes)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        qsizetype written = 0;
        const QDeadlineTimer deadline(20000);
        while (fd >= 0 && written < bytes.size() && !deadline.hasExpired()) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (n > 0)
                written += n;
        }
        if (fd >= 0)
            ::close(fd);
        m_succeeded = written == bytes.size();
        m_done = true;
    }

    std::atomic<bool> m_done{false};
    std::atomic<bool> m_succeeded{false};
    std::thread m_thread;
};


} // namespace tessaryn::test
