/*
 * Serves one file held in memory, or nothing at all, to clients on the loopback interface. The
 * constructor loads the file, binds a port the kernel picks and starts a thread; that thread alone
 * accepts, reads, answers and closes the client sockets. Only the connection count and the stop
 * flag change while it runs, and both are atomic. The destructor raises the flag and waits for the
 * thread before it closes the listening socket.
 */
#include "support/loopback_listener.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace IntegrationSupport
{
namespace
{

struct Client
{
    int fd = -1;
    std::string request;
};

// The first byte a "Range: bytes=N-" header asks for; 0 without one.
long long RangeStart(const std::string& request)
{
    // 13 is the length of the text searched for, and atoll stops at the dash: "Range: bytes=500-"
    // gives 500. The search is case sensitive, and an end given after the dash is not looked at.
    const size_t at = request.find("Range: bytes=");
    return at == std::string::npos ? 0 : std::atoll(request.c_str() + at + 13);
}

void WriteAll(int fd, const std::string& text)
{
    size_t sent = 0;
    while (sent < text.size())
    {
        // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a client that
        // has hung up into an error return; SIGPIPE would end the whole test program.
        const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

} // namespace

CLoopbackListener::CLoopbackListener(const std::string& file, int lifetime_ms)
    : answers_(!file.empty()), lifetime_ms_(lifetime_ms)
{
    if (answers_)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        body_ = bytes.str();
        if (body_.empty())
            throw std::runtime_error("nothing to serve in " + file);
    }
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0; // any free port
    socklen_t length = sizeof address;
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listen_fd_, 16) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        // The destructor does not run when a constructor throws, so the socket is closed here.
        close(listen_fd_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // Started last, since Serve reads the members set above without a lock.
    thread_ = std::thread([this] { Serve(); });
}

CLoopbackListener::~CLoopbackListener()
{
    stop_ = true;
    thread_.join();
    close(listen_fd_);
}

std::string CLoopbackListener::Url(const std::string& scheme, const std::string& path) const
{
    return scheme + "://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

void CLoopbackListener::Serve()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(lifetime_ms_);
    std::vector<Client> clients;
    while (!stop_ && std::chrono::steady_clock::now() < end)
    {
        // Rebuilt each round: entry 0 is the listener, entry i is clients[i - 1].
        std::vector<pollfd> watched{{listen_fd_, POLLIN, 0}};
        for (const Client& c : clients)
            watched.push_back({c.fd, POLLIN, 0});
        // The 20 ms bound lets an idle loop notice the stop flag and the end of its lifetime.
        if (poll(watched.data(), watched.size(), 20) <= 0)
            continue;
        if (watched[0].revents & POLLIN)
        {
            const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0 && connections_ < kMaxConnections)
            {
                ++connections_;
                clients.push_back({fd, ""});
            }
            else if (fd >= 0)
            {
                close(fd);
            }
        }
        // A client accepted just above has no entry in watched yet; it sits at the end of clients,
        // so the indexes still match, and it is polled from the next round on.
        for (size_t i = 1; i < watched.size(); ++i)
        {
            if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Client& client = clients[i - 1];
            char buffer[4096];
            const ssize_t n = recv(client.fd, buffer, sizeof buffer, 0);
            if (n <= 0)
            {
                close(client.fd);
                // Only marked here, because erasing it would shift the clients that later entries
                // refer to; the sweep after the loop drops it.
                client.fd = -1;
                continue;
            }
            client.request.append(buffer, static_cast<size_t>(n));
            // A request may arrive in pieces; the blank line that ends its headers is awaited
            // before answering.
            if (!answers_ || client.request.find("\r\n\r\n") == std::string::npos)
                continue;
            const long long size = static_cast<long long>(body_.size());
            // Capped because substr throws for a start past the end. With 1000 bytes and a start
            // of 400, the answer has length 600 and range "bytes 400-999/1000".
            const long long start = std::min(RangeStart(client.request), size);
            std::string head =
                start > 0 ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
            head += "Content-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\n";
            head += "Content-Length: " + std::to_string(size - start) + "\r\n";
            if (start > 0)
                head += "Content-Range: bytes " + std::to_string(start) + "-" +
                        std::to_string(size - 1) + "/" + std::to_string(size) + "\r\n";
            head += "Connection: close\r\n\r\n";
            WriteAll(client.fd, head + body_.substr(static_cast<size_t>(start)));
            close(client.fd);
            client.fd = -1;
        }
        std::vector<Client> open;
        for (const Client& c : clients)
            if (c.fd >= 0)
                open.push_back(c);
        clients.swap(open);
    }
    for (const Client& c : clients)
        close(c.fd);
}

} // namespace IntegrationSupport
