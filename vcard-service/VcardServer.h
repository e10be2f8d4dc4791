#pragma once
// The HTTP(S) server around replyTo(): libmicrohttpd with a pool of threads polling with poll(),
// a bounded number of connections and an idle timeout. It keeps nothing of a request once it is
// answered, and writes one access-log line per request.
#include <microhttpd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <string>

#include "vcard-service/ConnectionLimiter.h"
#include "vcard-service/ServiceOptions.h"

namespace vcardservice {

// The TLS versions and suites offered when the service speaks HTTPS itself (GnuTLS priority
// string): TLS 1.3 and 1.2 only, and in 1.2 only key exchanges with forward secrecy (ECDHE, DHE)
// and AEAD ciphers; no static RSA key exchange, no CBC, no SHA-1 MACs.
inline constexpr char kTlsPriorities[] =
    "SECURE128:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-KX-ALL:+ECDHE-ECDSA:+ECDHE-RSA:+DHE-RSA:"
    "-CIPHER-ALL:+AES-256-GCM:+CHACHA20-POLY1305:+AES-128-GCM:-MAC-ALL:+AEAD:%SERVER_PRECEDENCE";

class VcardServer {
  public:
    VcardServer() = default;
    ~VcardServer();
    VcardServer(const VcardServer&) = delete;
    VcardServer& operator=(const VcardServer&) = delete;

    // Binds, reads the certificate and key when HTTPS is asked for, and starts serving. On failure
    // answers false with the reason; nothing is left listening.
    [[nodiscard]] bool init(const ServiceOptions& options, int accessLogFd, std::string& error);

    // The port listened on (the one the system chose when port 0 was asked for).
    [[nodiscard]] uint16_t port() const { return port_; }

    // Stops accepting connections, lets the requests under way finish for at most grace, then
    // closes every connection. Safe to call twice.
    void stop(std::chrono::milliseconds grace);

    // Requests whose request line has arrived and whose answer is not sent yet.
    [[nodiscard]] unsigned requestsUnderWay() const { return underWay_.load(); }

  private:
    struct Request;

    static void* onRequestLine(void* self, const char* target, struct MHD_Connection* connection);
    static MHD_Result onRequest(void* self, struct MHD_Connection* connection, const char* path,
                                const char* method, const char* version, const char* upload,
                                size_t* uploadSize, void** request);
    static void onCompleted(void* self, struct MHD_Connection* connection, void** request,
                            MHD_RequestTerminationCode termination);
    static void onLibraryMessage(void* self, const char* format, va_list arguments);
    static MHD_Result onAccept(void* self, const struct sockaddr* address, socklen_t length);
    static void onConnection(void* self, struct MHD_Connection* connection, void** socketContext,
                             enum MHD_ConnectionNotificationCode code);

    [[nodiscard]] bool openListenSocket(const ListenAddress& address, std::string& error);
    void writeAccessLog(const Request& request) const;

    MHD_Daemon* daemon_ = nullptr;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    int accessLogFd_ = 1;
    std::string certificate_;
    std::string key_;
    std::atomic<unsigned> underWay_{0};
    ConnectionLimiter limiter_;
    // The library's own messages help while starting (a certificate it cannot load); once
    // serving they could only concern clients, and nothing about clients is written.
    std::atomic<bool> starting_{false};
};

}  // namespace vcardservice
