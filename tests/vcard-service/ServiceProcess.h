#pragma once
// Drives programs for the end-to-end tests of cardlet-vcard-service: the service itself, curl,
// openssl and Python, each started with posix_spawn (never through a shell).
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/TemporaryDirectory.h"

namespace servicetest {

using ::TemporaryDirectory;

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& contents);

struct ProgramResult {
    int exitStatus = -1;  // -1: did not start, was killed or ran out of time
    std::string out;
    std::string err;
};

// Runs argv[0] (an absolute path) with the arguments, waits for it at most limit, and answers its
// exit status and what it wrote.
ProgramResult runProgram(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                         std::chrono::seconds limit = std::chrono::seconds(30));

struct HttpResult {
    int status = 0;  // 0: no HTTP answer at all
    std::string headers;
    std::string body;
    std::optional<std::string> header(const std::string& name) const;  // case-insensitive name
};

// Fetches a URL with curl, exactly as given (no globbing), with extra curl arguments.
HttpResult fetch(const std::string& url, const std::filesystem::path& dir,
                 const std::vector<std::string>& curlArguments = {});

// The built cardlet-vcard-service, running on a free loopback port until stopped.
class ServiceProcess {
  public:
    ServiceProcess() = default;
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Starts it with the arguments (--listen 127.0.0.1:0 unless they say where) and waits until
    // it says where it listens. Its standard output (the access log) and errors go to files in dir.
    bool start(const std::vector<std::string>& arguments, const std::filesystem::path& dir);
    // Sends the signal and waits for the exit: its status, or -1 when it did not exit by itself.
    int stop(int signal, std::chrono::seconds limit = std::chrono::seconds(30));
    void sendSignal(int signal) const;
    int waitForExit(std::chrono::seconds limit = std::chrono::seconds(30));

    uint16_t port() const { return port_; }
    std::string url(const std::string& scheme = "http") const;  // scheme://127.0.0.1:PORT/
    std::string accessLog() const;
    std::string errors() const;
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::filesystem::path logPath_, errorPath_;
};

// A raw connection to 127.0.0.1:port, for what curl cannot do: half a request, idle connections.
class RawConnection {
  public:
    ~RawConnection();
    // From the given loopback source address (another "client" than 127.0.0.1) when set.
    bool connectTo(uint16_t port, const char* from = nullptr);
    bool send(const std::string& bytes);
    // Reads until the peer closes, or an HTTP answer with its Content-Length body is complete, or
    // the limit passes. Answers what was read.
    std::string receive(std::chrono::milliseconds limit);
    // True when the peer closed (or reset) the connection within the limit without sending data.
    bool closedByPeer(std::chrono::milliseconds limit);

  private:
    int fd_ = -1;
};

}  // namespace servicetest
