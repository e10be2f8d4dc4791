#pragma once
// A real display server of the test's own, for running the window as the user's desktop does:
// Xvfb (X11) or weston's headless backend (Wayland), each in a private runtime directory with a
// free display number or socket name. It gives the environment the window runs in (replacing
// every inherited display variable) and takes screenshots from the server itself: xwd for X11,
// weston-screenshooter for Wayland. The server is stopped and reaped when the object goes.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

class DisplayServer {
  public:
    enum class Kind { X11, Wayland };
    // Room for a desktop-sized window wherever the compositor places it.
    static constexpr int kWidth = 1600;
    static constexpr int kHeight = 1200;

    DisplayServer(Kind kind, std::filesystem::path directory);
    ~DisplayServer();
    DisplayServer(const DisplayServer&) = delete;
    DisplayServer& operator=(const DisplayServer&) = delete;

    // Starts the server and waits (up to a minute) until clients can connect; answers whether
    // it runs, with the reason in error when not.
    [[nodiscard]] bool start(std::string* error);
    // Variables for a client of this server; they replace the inherited ones of the same names.
    std::vector<std::string> environment() const;
    // The whole screen as the server shows it now.
    [[nodiscard]] std::optional<QImage> screenshot(std::string* error) const;

  private:
    Kind kind_;
    std::filesystem::path dir_;
    std::filesystem::path runtime_;
    std::string display_;  // ":N" or the Wayland socket's name
    pid_t pid_ = -1;
};

// Whether the programs of the kind are installed (scripts/setup installs them).
bool DisplayServerAvailable(DisplayServer::Kind kind);
