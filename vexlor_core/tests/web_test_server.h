// A small HTTP server on 127.0.0.1 for the web tests: one thread, one connection at a time, an answer
// chosen by the request path, and the requests it saw kept for the test to look at. The server closes
// each connection after its answer, but for the paths the test names, where it keeps the connection
// open until the client closes it (or the server is destroyed): the client must know from the answer
// alone where it ends.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexlor::test {

// "<p>packed text</p>" as the body of a page, compressed with gzip and with zlib's deflate.
inline const std::string kPackedTextGzip(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xb3\x29\xb0\x2b\x48\x4c\xce\x4e\x4d\x51\x28\x49\xad\x28\xb1\xd1"
    "\x2f\xb0\x03\x00\xf0\xee\x25\x46\x12\x00\x00\x00",
    38);
inline const std::string kPackedTextDeflate("\x78\x9c\xb3\x29\xb0\x2b\x48\x4c\xce\x4e\x4d\x51\x28\x49\xad\x28\xb1\xd1\x2f"
                                            "\xb0\x03\x00\x3c\xf4\x06\x51",
                                            26);

// A socket listening on a free port of 127.0.0.1; the port in `port`.
inline int listen_on_loopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

class LocalHttpServer {
public:
    // Gets the request path, gives the whole raw answer (status line, headers, body).
    using Handler = std::function<std::string(const std::string& path)>;

    // Whether the connection of a request for the path stays open after the answer.
    using KeepsOpen = std::function<bool(const std::string& path)>;

    explicit LocalHttpServer(Handler handler, KeepsOpen keeps_open = nullptr)
        : handler_(std::move(handler)), keeps_open_(std::move(keeps_open)) {
        fd_ = listen_on_loopback(port_);
        thread_ = std::thread([this] { serve(); });
    }

    ~LocalHttpServer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            if (open_client_ >= 0) ::shutdown(open_client_, SHUT_RDWR);  // wakes the wait for the client
        }
        ::shutdown(fd_, SHUT_RDWR);  // wakes the accepting thread
        thread_.join();
        ::close(fd_);
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }

    // The head (request line and headers) of every request seen so far.
    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

    static std::string answer(int status, const std::string& reason, const std::string& headers,
                              const std::string& body) {
        return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + headers +
               "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    void serve() {
        while (true) {
            int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            std::string head;
            char buf[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, static_cast<size_t>(n));
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(head);
            }
            std::string path;
            size_t sp = head.find(' ');
            if (sp != std::string::npos) path = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
            std::string out = handler_(path);
            size_t sent = 0;
            while (sent < out.size()) {
                ssize_t n = ::send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;  // the client stopped reading
                sent += static_cast<size_t>(n);
            }
            if (keeps_open_ && keeps_open_(path)) wait_for_close(client);
            ::shutdown(client, SHUT_WR);
            ::close(client);
        }
    }

    // Reads (and drops) what the client sends until it closes the connection or the server stops.
    void wait_for_close(int client) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            open_client_ = client;
        }
        char buf[4096];
        while (::recv(client, buf, sizeof buf, 0) > 0) {
        }
        std::lock_guard<std::mutex> lock(mutex_);
        open_client_ = -1;
    }

    Handler handler_;
    KeepsOpen keeps_open_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    int open_client_ = -1;   // guarded by mutex_: the connection kept open, while it is
    bool stopping_ = false;  // guarded by mutex_
};

// A server on 127.0.0.1 that answers every request slowly, one byte every `interval`, until the client
// goes away or the server is destroyed: the body (the whole head at once, then a body without end), or
// the head itself (a status line, then a header that never ends). For the tests of a client's
// deadline: a client that keeps none never ends.
class DripHttpServer {
public:
    enum class Drip { Body, Head };

    explicit DripHttpServer(std::chrono::milliseconds interval, Drip drip = Drip::Body)
        : interval_(interval), drip_(drip) {
        fd_ = listen_on_loopback(port_);
        thread_ = std::thread([this] { serve(); });
    }

    ~DripHttpServer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    // Waits one interval; false when the server is being destroyed.
    bool pause() {
        std::unique_lock<std::mutex> lock(mutex_);
        return !wake_.wait_for(lock, interval_, [this] { return stopping_; });
    }

    void serve() {
        while (true) {
            int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            char buf[4096];
            std::string head;
            while (head.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, static_cast<size_t>(n));
            }
            const std::string answer_head =
                drip_ == Drip::Head ? "HTTP/1.1 200 OK\r\nX-Slow: "
                                    : "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
            ::send(client, answer_head.data(), answer_head.size(), MSG_NOSIGNAL);
            while (pause() && ::send(client, drip_ == Drip::Head ? "y" : "x", 1, MSG_NOSIGNAL) == 1) {
            }
            ::close(client);
        }
    }

    std::chrono::milliseconds interval_;
    Drip drip_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;  // guarded by mutex_
};

// A loopback port on which nothing listens (taken and given back at once).
inline int closed_local_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace vexlor::test
