// A TCP listener on 127.0.0.1 for tests of network sources: it counts the connections made to
// it and either never answers (a server that hangs) or answers HTTP GET requests with one file
// (byte ranges included, as a player seeking asks for them). Traffic stays on the loopback
// interface; it takes at most kMaxConnections connections and stops by itself after its
// lifetime, or when destroyed.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace IntegrationSupport
{

class CLoopbackListener
{
public:
    static constexpr int kMaxConnections = 64;

    // file empty: accepts and reads, never answers. Otherwise serves the file's bytes to any
    // GET request. Throws std::runtime_error when it cannot listen.
    explicit CLoopbackListener(const std::string& file = "", int lifetime_ms = 120000);
    ~CLoopbackListener();
    CLoopbackListener(const CLoopbackListener&) = delete;
    CLoopbackListener& operator=(const CLoopbackListener&) = delete;

    int Port() const { return port_; }
    // Connections accepted so far.
    int Connections() const { return connections_; }
    // "scheme://127.0.0.1:PORT/path"
    std::string Url(const std::string& scheme, const std::string& path) const;

private:
    void Serve();

    std::string body_;
    bool answers_;
    int lifetime_ms_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace IntegrationSupport
