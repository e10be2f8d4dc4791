#pragma once
// The built cardlet binary run as the user runs it: a child process without a shell, with a home
// and XDG directories of the test's own, its outputs read as they come (so that a large output
// cannot stall it), or left running for a test that stops it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace clitest {

struct ProcessResult {
    int status = -1;  // the exit status, or -1 when it did not exit normally
    std::string out, err;
};

inline std::filesystem::path cardletBinary() {
    return CARDLET_BINARY_DIR "/cardlet";
}

// A running cardlet with its standard output and error on pipes. Each "NAME=value" of extraEnv
// replaces the setting of that name, or adds one.
class CardletProcess {
  public:
    CardletProcess(const std::filesystem::path& root, const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> env = {
            "HOME=" + (root / "home").string(), "XDG_DATA_HOME=" + (root / "xdg-data").string(),
            "XDG_CONFIG_HOME=" + (root / "xdg-config").string(), "PATH=/usr/bin:/bin"};
        for (const std::string& setting : extraEnv) {
            const std::string name = setting.substr(0, setting.find('=') + 1);
            std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
            env.push_back(setting);
        }
        for (char** e = environ; *e; ++e) {
            // The sanitizers' settings, so that a child under them behaves like the test.
            if (std::string_view(*e).find("SAN_OPTIONS=") != std::string_view::npos)
                env.emplace_back(*e);
        }
        std::vector<std::string> argv = {cardletBinary().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv, cenv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        for (auto& e : env)
            cenv.push_back(e.data());
        cargv.push_back(nullptr);
        cenv.push_back(nullptr);
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        if (posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~CardletProcess() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
        if (err_ >= 0)
            close(err_);
    }
    CardletProcess(const CardletProcess&) = delete;
    CardletProcess& operator=(const CardletProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Reads what is there to read, waiting up to the timeout; false once both outputs ended.
    bool pump(int timeoutMs) {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (out_ < 0 && err_ < 0)
            return false;
        if (poll(fds, 2, timeoutMs) <= 0)
            return true;
        readFrom(fds[0], out_, result_.out);
        readFrom(fds[1], err_, result_.err);
        return out_ >= 0 || err_ >= 0;
    }
    const std::string& err() const { return result_.err; }

    // Reads everything until the child ends, then reaps it.
    ProcessResult finish() {
        while (pump(1000)) {
        }
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
            waited_ = true;
            result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return result_;
    }

    // SIGKILL, then reaps it; answers whether it was still running when killed.
    bool killNow() {
        const bool running = waitpid(pid_, nullptr, WNOHANG) == 0;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        waited_ = true;
        return running;
    }

  private:
    static void readFrom(const pollfd& fd, int& descriptor, std::string& into) {
        if (descriptor < 0 || !(fd.revents & (POLLIN | POLLHUP | POLLERR)))
            return;
        char buffer[65536];
        const ssize_t n = read(descriptor, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
        } else {
            close(descriptor);
            descriptor = -1;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool waited_ = false;
    ProcessResult result_;
};

inline ProcessResult runCardlet(const std::filesystem::path& root,
                                const std::vector<std::string>& args,
                                const std::vector<std::string>& extraEnv = {}) {
    CardletProcess process(root, args, extraEnv);
    if (!process.started())
        return {};
    return process.finish();
}

}  // namespace clitest
