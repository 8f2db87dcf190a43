// HTTPS against a TLS server on the loopback address whose certificate comes from a test authority:
// trusted only when a test names that authority, and refused by the ordinary request, which trusts
// the system's store alone.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>

#include "os/console.h"
#include "os/http.h"
#include "runtime/builtins_dispatch.h"
#include "vm/vm.h"
#include "vm_test_support.h"
#include "web_test_server.h"

namespace vexlor {
namespace {

const std::string kData = std::string(VEXLOR_TEST_DATA) + "/web/";

class LocalHttpsServer {
public:
    LocalHttpsServer() {
        // A client that refuses the certificate hangs up while the server still writes.
        ::signal(SIGPIPE, SIG_IGN);
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(ctx_, (kData + "test-server-cert.pem").c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(ctx_, (kData + "test-server-key.pem").c_str(), SSL_FILETYPE_PEM);
        fd_ = test::listen_on_loopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~LocalHttpsServer() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
        SSL_CTX_free(ctx_);
    }
    std::string url(const std::string& host, const std::string& path) const {
        return "https://" + host + ":" + std::to_string(port_) + path;
    }
    bool ready() const { return ctx_ != nullptr && SSL_CTX_check_private_key(ctx_) == 1; }

private:
    void serve() {
        while (true) {
            int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            SSL* ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, client);
            if (SSL_accept(ssl) == 1) {  // fails when the client refuses the certificate
                std::string head;
                char buf[4096];
                while (head.find("\r\n\r\n") == std::string::npos) {
                    int n = SSL_read(ssl, buf, sizeof buf);
                    if (n <= 0) break;
                    head.append(buf, static_cast<size_t>(n));
                }
                const std::string body = "<title>secure</title><p>over TLS</p>";
                std::string out = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
                SSL_write(ssl, out.data(), static_cast<int>(out.size()));
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
            ERR_clear_error();
            ::close(client);
        }
    }

    SSL_CTX* ctx_ = nullptr;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST(WebHttps, TrustedAuthorityAndMatchingName) {
    LocalHttpsServer server;
    ASSERT_TRUE(server.ready());
    auto r = os::http_get_trusting(server.url("localhost", "/page"), kData + "test-ca.pem");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "<title>secure</title><p>over TLS</p>");
}

TEST(WebHttps, CertificateChecksRefuse) {
    LocalHttpsServer server;
    ASSERT_TRUE(server.ready());
    // the certificate names localhost only
    EXPECT_FALSE(os::http_get_trusting(server.url("127.0.0.1", "/page"), kData + "test-ca.pem").ok());
    // the authority is not in the system's store
    EXPECT_FALSE(os::http_get(server.url("localhost", "/page")).ok());

    std::ostringstream out;
    std::istringstream in;
    ConsoleHost host(out, in);
    RunContext context{std::nullopt, host, make_stop_flag(), Lang::En};
    const Value args[] = {test::text(server.url("localhost", "/page"))};
    EXPECT_EQ(test::shown(call_builtin(context, Builtin::Fetch, args)),
              "E0306 [" + server.url("localhost", "/page") + "]");
}

}  // namespace
}  // namespace vexlor
