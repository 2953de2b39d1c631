#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Response;
}

namespace tessaryn::test {

// One request as the server received it.
struct RecordedRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;

    std::optional<std::string> header(const std::string &name) const;
    bool hasHeader(const std::string &name) const { return header(name).has_value(); }
    // The body as a JSON object (empty when it is not one).
    QJsonObject json() const;
};

// What a route answers.
struct Reply {
    enum class Mode {
        answer,          // status, headers and body
        stall,           // wait until releaseStalls() or stop(), then answer
        closeConnection, // send the status line and headers, then drop the connection
        flood,           // stream filler bytes as fast as the client takes them
    };

    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    Mode mode = Mode::answer;
    // Wait this long (interrupted by stop()) before answering.
    std::chrono::milliseconds delay{0};
    // flood: how many bytes (endless: until the client goes away or the server stops), and
    // whether a Content-Length announces them (otherwise the body is chunked).
    std::size_t floodBytes = 0;
    bool announceLength = false;
    std::size_t floodChunk = 64 * 1024; // bytes per write

    static Reply json(const QJsonObject &object, int status = 200);
    static Reply text(int status, std::string body, std::string contentType = "text/plain");
    static Reply bytes(std::string body, std::string contentType);
    // {"choices":[{"message":{"role":"assistant","content":content}}]}
    static Reply chat(const QString &content);
    // The Ollama chat reply {"message":{"role":"assistant","content":content}}.
    static Reply ollamaChat(const QString &content);
    static Reply malformedJson();
    static Reply emptyChoices();
    static Reply stall();
    static Reply closeConnection();
    static Reply redirect(const std::string &location, int status = 302);
    static constexpr std::size_t endless = SIZE_MAX;
    static Reply flood(std::size_t bytes = endless, std::string contentType = "application/json");
    // The same flood with a Content-Length header, or in writes of `bytes` bytes.
    Reply withLength() const;
    Reply inChunksOf(std::size_t bytes) const;
    Reply after(std::chrono::milliseconds wait) const;
};

// A real HTTP server on 127.0.0.1 with an ephemeral port, in its own thread. Routes are a
// method and a path ("/v1/chat/completions"; a path ending in "*" matches by prefix); each
// answers with a fixed reply, a queue of replies (used up first) or a handler. Every request is
// recorded. Unknown routes answer 404.
class LoopbackServer {
public:
    using Handler = std::function<Reply(const RecordedRequest &)>;

    // The provider paths the gateway uses.
    static constexpr const char *chatPath = "/v1/chat/completions";
    static constexpr const char *glmBasePath = "/api/paas/v4";
    static constexpr const char *glmChatPath = "/api/paas/v4/chat/completions";
    static constexpr const char *ollamaChatPath = "/api/chat";
    static constexpr const char *ollamaTagsPath = "/api/tags";

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    int port() const { return m_port; }
    QString baseURL() const; // http://127.0.0.1:<port>
    QString url(const QString &path) const;

    void on(const std::string &method, const std::string &path, Reply reply);
    void on(const std::string &method, const std::string &path, Handler handler);
    void enqueue(const std::string &method, const std::string &path, Reply reply);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests(const std::string &path) const;
    size_t requestCount() const;
    void clearRequests();
    // Bytes the flood replies have written to their connections so far.
    std::size_t floodedBytes() const { return m_floodedBytes; }

    // Whether replies are compressed when the client accepts it (on by default, as a real
    // server does). Benchmarks switch it off so that a loopback exchange costs what the
    // client's own work costs.
    void setCompressReplies(bool compress) { m_compress = compress; }

    // Lets every stalled request answer.
    void releaseStalls();
    // Releases stalls and shuts the server down; the destructor calls it.
    void stop();

private:
    struct Route {
        std::deque<Reply> queued;
        Handler handler;
    };
    Reply replyFor(const RecordedRequest &request);
    void waitStalled(const Reply &reply, unsigned generation);
    void flood(const Reply &reply, httplib::Response &out);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    unsigned m_releaseGeneration = 0;
    std::map<std::pair<std::string, std::string>, Route> m_routes;
    std::vector<RecordedRequest> m_requests;
    std::atomic<std::size_t> m_floodedBytes{0};
    std::atomic<bool> m_compress{true};
};

} // namespace tessaryn::test
