#include "support/LoopbackServer.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cctype>

namespace tessaryn::test {

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

std::optional<std::string> RecordedRequest::header(const std::string &name) const
{
    const auto it = headers.find(lower(name));
    if (it == headers.end())
        return std::nullopt;
    return it->second;
}

QJsonObject RecordedRequest::json() const
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

Reply Reply::json(const QJsonObject &object, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = compact(object);
    return reply;
}

Reply Reply::text(int status, std::string body, std::string contentType)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

Reply Reply::bytes(std::string body, std::string contentType)
{
    return text(200, std::move(body), std::move(contentType));
}

Reply Reply::chat(const QString &content)
{
    const QJsonObject message{{"role", "assistant"}, {"content", content}};
    return json(QJsonObject{{"choices", QJsonArray{QJsonObject{{"index", 0}, {"message", message}}}}});
}

Reply Reply::ollamaChat(const QString &content)
{
    return json(QJsonObject{{"message", QJsonObject{{"role", "assistant"}, {"content", content}}},
                            {"done", true}});
}

Reply Reply::malformedJson()
{
    return text(200, "{\"choices\": [", "application/json");
}

Reply Reply::emptyChoices()
{
    return json(QJsonObject{{"choices", QJsonArray{}}});
}

Reply Reply::stall()
{
    Reply reply = chat(QStringLiteral("released"));
    reply.mode = Mode::stall;
    return reply;
}

Reply Reply::closeConnection()
{
    Reply reply;
    reply.mode = Mode::closeConnection;
    return reply;
}

Reply Reply::redirect(const std::string &location, int status)
{
    Reply reply = text(status, "moved");
    reply.headers.emplace_back("Location", location);
    return reply;
}

Reply Reply::flood(std::size_t bytes, std::string contentType)
{
    Reply reply;
    reply.mode = Mode::flood;
    reply.floodBytes = bytes;
    reply.contentType = std::move(contentType);
    return reply;
}

Reply Reply::withLength() const
{
    Reply reply = *this;
    reply.announceLength = true;
    return reply;
}

Reply Reply::inChunksOf(std::size_t bytes) const
{
    Reply reply = *this;
    reply.floodChunk = bytes;
    return reply;
}

Reply Reply::after(std::chrono::milliseconds wait) const
{
    Reply reply = *this;
    reply.delay = wait;
    return reply;
}

LoopbackServer::LoopbackServer() : m_server(std::make_unique<httplib::Server>())
{
    m_server->set_keep_alive_timeout(1);
    m_server->set_tcp_nodelay(true);
    const auto dispatch = [this](const httplib::Request &in, httplib::Response &out) {
        RecordedRequest request;
        request.method = in.method;
        request.path = in.path;
        for (const auto &[name, value] : in.params)
            request.query[name] = value;
        for (const auto &[name, value] : in.headers)
            request.headers[lower(name)] = value;
        request.body = in.body;
        unsigned generation = 0;
        {
            // A stall waits for a release after its request is seen, so the generation is
            // taken together with the record a test waits on.
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            generation = m_releaseGeneration;
        }
        if (!m_compress)
            // The reply is encoded after this handler, by what the request accepts.
            const_cast<httplib::Request &>(in).headers.erase("Accept-Encoding");
        const Reply reply = replyFor(request);
        waitStalled(reply, generation);
        out.status = reply.status;
        for (const auto &[name, value] : reply.headers)
            out.set_header(name.c_str(), value.c_str());
        if (reply.mode == Reply::Mode::closeConnection) {
            // Promise a body and give none: the connection drops after the headers.
            out.set_content_provider(
                1024, "application/json",
                [](size_t, size_t, httplib::DataSink &) { return false; });
            return;
        }
        if (reply.mode == Reply::Mode::flood) {
            flood(reply, out);
            return;
        }
        out.set_content(reply.body, reply.contentType.c_str());
    };
    m_server->Get(".*", dispatch);
    m_server->Post(".*", dispatch);
    m_server->Put(".*", dispatch);
    m_server->Delete(".*", dispatch);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running())
        std::this_thread::yield();
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

QString LoopbackServer::baseURL() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString LoopbackServer::url(const QString &path) const
{
    return baseURL() + path;
}

void LoopbackServer::on(const std::string &method, const std::string &path, Reply reply)
{
    on(method, path, [reply](const RecordedRequest &) { return reply; });
}

void LoopbackServer::on(const std::string &method, const std::string &path, Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_routes[{method, path}].handler = std::move(handler);
}

void LoopbackServer::enqueue(const std::string &method, const std::string &path, Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_routes[{method, path}].queued.push_back(std::move(reply));
}

Reply LoopbackServer::replyFor(const RecordedRequest &request)
{
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_routes.find({request.method, request.path});
        if (it == m_routes.end()) {
            for (auto candidate = m_routes.begin(); candidate != m_routes.end(); ++candidate) {
                const std::string &pattern = candidate->first.second;
                if (candidate->first.first == request.method && !pattern.empty()
                    && pattern.back() == '*'
                    && request.path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0) {
                    it = candidate;
                    break;
                }
            }
        }
        if (it == m_routes.end())
            return Reply::text(404, "no route for " + request.method + " " + request.path);
        if (!it->second.queued.empty()) {
            Reply reply = std::move(it->second.queued.front());
            it->second.queued.pop_front();
            return reply;
        }
        handler = it->second.handler;
    }
    if (!handler)
        return Reply::text(404, "no reply left for " + request.path);
    return handler(request);
}

void LoopbackServer::flood(const Reply &reply, httplib::Response &out)
{
    const std::string filler(std::max<std::size_t>(reply.floodChunk, 1), 'a');
    const std::size_t total = reply.floodBytes;
    auto sent = std::make_shared<std::size_t>(0);
    const auto write = [this, total, sent, filler](httplib::DataSink &sink) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return false;
        }
        if (*sent >= total) {
            sink.done();
            return true;
        }
        const std::size_t n = std::min(filler.size(), total - *sent);
        if (!sink.write(filler.data(), n))
            return false;
        *sent += n;
        m_floodedBytes += n;
        return true;
    };
    if (reply.announceLength && total != Reply::endless)
        out.set_content_provider(total, reply.contentType,
                                 [write](size_t, size_t, httplib::DataSink &sink) { return write(sink); });
    else
        out.set_chunked_content_provider(reply.contentType,
                                         [write](size_t, httplib::DataSink &sink) { return write(sink); });
}

void LoopbackServer::waitStalled(const Reply &reply, unsigned generation)
{
    std::unique_lock lock(m_mutex);
    if (reply.delay.count() > 0)
        m_wake.wait_for(lock, reply.delay, [this] { return m_stopping; });
    if (reply.mode == Reply::Mode::stall) {
        m_wake.wait(lock, [this, generation] {
            return m_stopping || m_releaseGeneration != generation;
        });
    }
}

std::vector<RecordedRequest> LoopbackServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<RecordedRequest> LoopbackServer::requests(const std::string &path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<RecordedRequest> matching;
    for (const RecordedRequest &request : m_requests)
        if (request.path == path)
            matching.push_back(request);
    return matching;
}

size_t LoopbackServer::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

void LoopbackServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void LoopbackServer::releaseStalls()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_releaseGeneration;
    }
    m_wake.notify_all();
}

void LoopbackServer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping && !m_thread.joinable())
            return;
        m_stopping = true;
    }
    m_wake.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace tessaryn::test
