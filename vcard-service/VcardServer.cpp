#include "vcard-service/VcardServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <strings.h>

#include "vcard-service/AccessLog.h"
#include "vcard-service/ServiceReply.h"
#include "vcard-service/VcardQuery.h"

namespace vcardservice {
namespace {

// A query of kMaxQueryBytes must still reach the service (and be refused by it when it is one
// byte longer) together with the request line and ordinary headers; what does not fit in a
// connection's memory is refused by the library itself.
constexpr size_t kConnectionMemory = 128 * 1024;
// Certificates and keys are a few kilobytes; anything much larger is not one.
constexpr off_t kMaxPemBytes = 1024 * 1024;

bool readPemFile(const std::string& path, std::string& contents, std::string& error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxPemBytes) {
        close(fd);
        error = path + " is not a PEM file of at most 1 MiB";
        return false;
    }
    contents.assign(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    while (done < contents.size()) {
        ssize_t got = read(fd, contents.data() + done, contents.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    close(fd);
    contents.resize(done);
    if (contents.find("-----BEGIN ") == std::string::npos) {
        error = path + " holds no PEM block";
        return false;
    }
    return true;
}

void writeAll(int fd, std::string_view text) {
    // One write per line keeps lines from different threads whole.
    while (!text.empty()) {
        ssize_t written = write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;  // a closed log must not stop the service
        text.remove_prefix(static_cast<size_t>(written));
    }
}

}  // namespace

// One request, from its request line to the end of its answer.
struct VcardServer::Request {
    std::string target;  // path and query as received; dropped with the request
    std::string method;
    unsigned status = 0;
    size_t bodySize = 0;
    bool headersSeen = false;
    bool answered = false;
};

VcardServer::~VcardServer() {
    stop(std::chrono::milliseconds(0));
}

bool VcardServer::openListenSocket(const ListenAddress& address, std::string& error) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = address.family == AddressFamily::IPv6 ? AF_INET6 : AF_INET;
    if (family == AF_INET6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(address.port);
        if (inet_pton(AF_INET6, address.host.c_str(), &in6->sin6_addr) != 1) {
            error = "not an IPv6 address: " + address.host;
            return false;
        }
        length = sizeof(sockaddr_in6);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(address.port);
        if (inet_pton(AF_INET, address.host.c_str(), &in4->sin_addr) != 1) {
            error = "not an IPv4 address: " + address.host;
            return false;
        }
        length = sizeof(sockaddr_in);
    }
    int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot open a socket: ") + std::strerror(errno);
        return false;
    }
    int on = 1;
    // A restart must not wait for the last run's connections to leave TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (family == AF_INET6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || listen(fd, 511) != 0) {
        error = "cannot listen on " + address.text() + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
        error = std::string("cannot read the bound port: ") + std::strerror(errno);
        close(fd);
        return false;
    }
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    listenFd_ = fd;
    return true;
}

bool VcardServer::init(const ServiceOptions& options, int accessLogFd, std::string& error) {
    accessLogFd_ = accessLogFd;
    if (options.tls() && (!readPemFile(options.certFile, certificate_, error) ||
                          !readPemFile(options.keyFile, key_, error))) {
        return false;
    }
    if (!openListenSocket(options.listen, error))
        return false;

    // poll(), not epoll: with epoll and threads of its own, libmicrohttpd 0.9.75 can abort the
    // process when it is quiesced for a stop (a race between MHD_quiesce_daemon and its event
    // loop over the listening socket), and on a loaded machine it now and then missed a client's
    // close that came right after half a request. The connections are bounded, so poll() costs
    // little.
    unsigned flags =
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC | MHD_USE_ERROR_LOG;
    if (options.tls())
        flags |= MHD_USE_TLS;
    // The certificate and key, or (plain HTTP) an array that ends at once.
    MHD_OptionItem tlsOptions[] = {
        {options.tls() ? MHD_OPTION_HTTPS_MEM_CERT : MHD_OPTION_END, 0, certificate_.data()},
        {MHD_OPTION_HTTPS_MEM_KEY, 0, key_.data()},
        {MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(kTlsPriorities)},
        {MHD_OPTION_END, 0, nullptr},
    };
    // The per-address limit is kept here rather than by the library, which cannot exempt a
    // proxy.
    std::vector<std::string> trusted;
    for (const std::string& proxy : options.trustedProxies) {
        if (auto key = connectionAddressKey(proxy))
            trusted.push_back(std::move(*key));
    }
    limiter_.init(options.perAddressLimit(), std::move(trusted));
    starting_ = true;
    daemon_ = MHD_start_daemon(
        flags, 0, &VcardServer::onAccept, this, &VcardServer::onRequest, this,
        MHD_OPTION_EXTERNAL_LOGGER, &VcardServer::onLibraryMessage, this,
        MHD_OPTION_NOTIFY_CONNECTION, &VcardServer::onConnection, this, MHD_OPTION_LISTEN_SOCKET,
        listenFd_, MHD_OPTION_THREAD_POOL_SIZE, options.threads, MHD_OPTION_CONNECTION_LIMIT,
        options.maxConnections, MHD_OPTION_CONNECTION_TIMEOUT, options.timeoutSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_URI_LOG_CALLBACK,
        &VcardServer::onRequestLine, this, MHD_OPTION_NOTIFY_COMPLETED, &VcardServer::onCompleted,
        this, MHD_OPTION_ARRAY, tlsOptions, MHD_OPTION_END);
    starting_ = false;
    // The library keeps its own copy of the credentials.
    std::fill(key_.begin(), key_.end(), '\0');
    key_.clear();
    certificate_.clear();
    if (!daemon_) {
        error = options.tls()
                    ? "cannot start the HTTPS server: the certificate and key were not accepted"
                    : "cannot start the HTTP server";
        close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    return true;
}

void VcardServer::stop(std::chrono::milliseconds grace) {
    if (!daemon_)
        return;
    // Quiescing hands the listening socket back: new connections are refused from here on.
    MHD_socket listening = MHD_quiesce_daemon(daemon_);
    if (listening != MHD_INVALID_SOCKET)
        close(listening);
    listenFd_ = -1;
    auto deadline = std::chrono::steady_clock::now() + grace;
    while (underWay_.load() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
}

MHD_Result VcardServer::onAccept(void* self, const sockaddr* address, socklen_t length) {
    // Refused here, the connection is closed at once: it holds no slot while its client waits.
    return static_cast<VcardServer*>(self)->limiter_.admit(address, length) ? MHD_YES : MHD_NO;
}

void VcardServer::onConnection(void* self, MHD_Connection* connection, void** socketContext,
                               MHD_ConnectionNotificationCode code) {
    auto* server = static_cast<VcardServer*>(self);
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return;
    const sockaddr* address = info->client_addr;
    const socklen_t length =
        address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    // The context marks a counted connection, so that only those are taken off again.
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        *socketContext = server->limiter_.started(address, length) ? server : nullptr;
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED && *socketContext) {
        server->limiter_.closed(address, length);
        *socketContext = nullptr;
    }
}

void* VcardServer::onRequestLine(void* self, const char* target, MHD_Connection*) {
    auto* server = static_cast<VcardServer*>(self);
    server->underWay_.fetch_add(1);
    auto* request = new Request;
    request->target = target ? target : "";
    return request;
}

MHD_Result VcardServer::onRequest(void*, MHD_Connection* connection, const char*,
                                  const char* method, const char* version, const char*,
                                  size_t* uploadSize, void** context) {
    auto* request = static_cast<Request*>(*context);
    if (!request)
        return MHD_NO;
    if (request->answered) {
        // A body nobody asked for (the answer is already queued): let it go by.
        *uploadSize = 0;
        return MHD_YES;
    }
    if (!request->headersSeen) {
        request->headersSeen = true;
        // The library keeps a connection open only for an answer queued once the whole request
        // is in, so a bodiless GET or HEAD is answered on the next call. Anything else is
        // answered now, and its body, whatever its size, is never read.
        bool readMethod =
            method && (std::strcmp(method, "GET") == 0 || std::strcmp(method, "HEAD") == 0);
        bool declaresBody = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                        MHD_HTTP_HEADER_CONTENT_LENGTH) ||
                            MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                        MHD_HTTP_HEADER_TRANSFER_ENCODING);
        if (readMethod && !declaresBody)
            return MHD_YES;
    }
    request->method = method ? method : "";
    size_t hosts = 0;
    MHD_get_connection_values(
        connection, MHD_HEADER_KIND,
        [](void* count, MHD_ValueKind, const char* key, const char*) {
            if (key && strcasecmp(key, MHD_HTTP_HEADER_HOST) == 0)
                ++*static_cast<size_t*>(count);
            return MHD_YES;
        },
        &hosts);
    std::optional<ServiceReply> refused = replyToHostHeaders(version ? version : "", hosts);
    ServiceReply reply = refused ? std::move(*refused) : replyTo(request->method, request->target);
    // The contact lives on only in the answer on its way out; the log needs the path alone.
    request->target.resize(targetPath(request->target).size());
    request->target.shrink_to_fit();
    MHD_Response* response = MHD_create_response_from_buffer(reply.body.size(), reply.body.data(),
                                                             MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    for (const auto& [name, value] : reply.headers) {
        MHD_add_response_header(response, name.c_str(), value.c_str());
    }
    MHD_Result queued = MHD_queue_response(connection, reply.status, response);
    MHD_destroy_response(response);
    request->answered = true;
    request->status = reply.status;
    request->bodySize = request->method == "HEAD" ? 0 : reply.body.size();
    return queued;
}

void VcardServer::onCompleted(void* self, MHD_Connection*, void** context,
                              MHD_RequestTerminationCode) {
    auto* server = static_cast<VcardServer*>(self);
    auto* request = static_cast<Request*>(*context);
    if (!request)
        return;
    *context = nullptr;
    server->writeAccessLog(*request);
    delete request;
    server->underWay_.fetch_sub(1);
}

void VcardServer::writeAccessLog(const Request& request) const {
    std::optional<size_t> size;
    if (request.answered)
        size = request.bodySize;
    std::string_view path = targetPath(request.target);
    writeAll(accessLogFd_, accessLogLine(std::chrono::system_clock::now(),
                                         request.method.empty() ? "-" : request.method, path,
                                         request.answered ? request.status : 0, size));
}

void VcardServer::onLibraryMessage(void* self, const char* format, va_list arguments) {
    auto* server = static_cast<VcardServer*>(self);
    if (!server->starting_.load())
        return;
    std::fputs("cardlet-vcard-service: ", stderr);
    std::vfprintf(stderr, format, arguments);
}

}  // namespace vcardservice
