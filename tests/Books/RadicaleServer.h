#pragma once
// A Radicale CardDAV server of the test's own: a private storage folder holding one address book
// (/test/contacts/), no authentication, on a free loopback port; stopped with the object.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

class RadicaleServer {
  public:
    RadicaleServer() = default;
    ~RadicaleServer();
    RadicaleServer(const RadicaleServer&) = delete;
    RadicaleServer& operator=(const RadicaleServer&) = delete;

    // Starts it under the directory and waits (generously) until it answers. False, with why,
    // when it could not be started; `notInstalled` is set when Radicale is not there at all.
    // A read-only server lets everyone read and nobody write.
    bool start(const std::filesystem::path& directory, std::string* why, bool* notInstalled,
               bool readOnly = false);

    int port() const { return port_; }
    // http://127.0.0.1:PORT/test/contacts/
    std::string collectionURL() const;
    // The cards stored on the server, read from its storage folder.
    std::vector<std::string> storedCards() const;
    // Stores a card as another device would: an HTTP PUT of NAME.vcf. False when refused.
    bool put(const std::string& name, const std::string& card) const;

    // Stops it (a server that went away); its port stays closed.
    void stop();

  private:
    bool answers() const;

    std::filesystem::path storage_;
    std::filesystem::path collection_;
    pid_t pid_ = -1;
    int port_ = 0;
};
