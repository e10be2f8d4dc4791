// The desktop portal's Email interface: a bus of the test's own (dbus-daemon with a private
// configuration, its address handed to the hand-over, nothing inherited), a stand-in portal on it
// written with GDBus that keeps what it is given and answers as it is told, and the desktop
// hand-over's fallback to a stand-in xdg-email when the portal fails or is not there.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "Foundation/NSURL.h"
#include "Foundation/TemporaryDirectory.h"
#include "UIKit/UIMailHandOver.h"

extern char** environ;

namespace {

// dbus-daemon on a socket in the test's directory; ended with the test.
class PrivateBus {
  public:
    explicit PrivateBus(const std::filesystem::path& dir) {
        const auto config = dir / "bus.conf";
        std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << dir.string()
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                                 "</busconfig>\n";
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string configArg = "--config-file=" + config.string();
        std::vector<std::string> args = {"/usr/bin/dbus-daemon", configArg, "--nofork",
                                         "--print-address=1"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // The address is its first line; reading it waits for the bus to be ready.
        char c;
        while (pid_ > 0 && read(out[0], &c, 1) == 1 && c != '\n')
            address_ += c;
        close(out[0]);
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& address() const { return address_; }

  private:
    pid_t pid_ = -1;
    std::string address_;
};

constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.portal.Email'>"
    "<method name='ComposeEmail'><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
    "<property name='version' type='u' access='read'/></interface></node>";

// The stand-in portal: owns the portal's name, takes ComposeEmail, answers with the response it
// is told to on the request path the caller's handle token names.
class FakePortal {
  public:
    FakePortal(const std::string& address, guint32 response) : response_(response) {
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        std::promise<void> ready;
        std::future<void> owned = ready.get_future();
        thread_ = std::thread([this, address, &ready] {
            g_main_context_push_thread_default(context_);
            connection_ = g_dbus_connection_new_for_address_sync(
                address.c_str(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
            if (connection_) {
                GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
                static const GDBusInterfaceVTable vtable = {
                    &FakePortal::call, &FakePortal::get, nullptr, {}};
                g_dbus_connection_register_object(connection_, "/org/freedesktop/portal/desktop",
                                                  node->interfaces[0], &vtable, this, nullptr,
                                                  nullptr);
                g_dbus_node_info_unref(node);
                GVariant* owned = g_dbus_connection_call_sync(
                    connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus", "RequestName",
                    g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), nullptr,
                    G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
                if (owned)
                    g_variant_unref(owned);
            }
            ready.set_value();
            g_main_loop_run(loop_);
            if (connection_)
                g_object_unref(connection_);
            g_main_context_pop_thread_default(context_);
        });
        // On once the name is owned.
        owned.wait();
    }
    ~FakePortal() {
        g_main_context_invoke(
            context_,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    // What it was given. The hand-over's return follows the portal's writes only through the
    // socket, which the thread checker does not see: the lock says so.
    std::pair<std::string, std::string> given() {
        std::lock_guard lock(mutex_);
        return {subject_, body_};
    }

  private:
    static void call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                     const gchar*, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
        auto* self = static_cast<FakePortal*>(data);
        const gchar* window = nullptr;
        GVariant* options = nullptr;
        g_variant_get(parameters, "(&s@a{sv})", &window, &options);
        const gchar* text = nullptr;
        {
            std::lock_guard lock(self->mutex_);
            if (g_variant_lookup(options, "subject", "&s", &text))
                self->subject_ = text;
            if (g_variant_lookup(options, "body", "&s", &text))
                self->body_ = text;
        }
        const gchar* token = "t";
        g_variant_lookup(options, "handle_token", "&s", &token);
        std::string name = sender + 1;
        for (char& c : name) {
            if (c == '.')
                c = '_';
        }
        const std::string path = "/org/freedesktop/portal/desktop/request/" + name + "/" + token;
        g_variant_unref(options);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
        g_dbus_connection_emit_signal(
            connection, sender, path.c_str(), "org.freedesktop.portal.Request", "Response",
            g_variant_new("(u@a{sv})", self->response_,
                          g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
            nullptr);
    }
    static GVariant* get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GError**, gpointer) {
        return g_variant_new_uint32(4);
    }

    guint32 response_;
    std::mutex mutex_;
    std::string subject_, body_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::thread thread_;
};

}  // namespace

TEST(UIPortalMailHandOver, ThePortalsAnswerOrXdgEmailsWhenThereIsNone) {
#if defined(__SANITIZE_THREAD__)
    // GLib's own locks (futexes) are invisible to the thread checker, which then reports GDBus's
    // worker thread racing with everything it is handed.
    GTEST_SKIP() << "GDBus under ThreadSanitizer reports races inside GLib";
#endif
    TemporaryDirectory dir;
    PrivateBus bus(dir.path());
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    // xdg-email's stand-in: nothing set up.
    const auto xdgEmail = dir.path() / "xdg-email";
    std::ofstream(xdgEmail) << "#!/bin/sh\nexit 3\n";
    std::filesystem::permissions(xdgEmail, std::filesystem::perms::owner_all);

    const std::string subject = "Contact details for A&B=C? from my PC";
    const std::string body = "Cardlet users:\nline two & \"three\" 100%\n";
    auto url =
        NSURL::URLWithString("mailto:?subject=" + stringByAddingPercentEncoding(subject, "") +
                             "&body=" + stringByAddingPercentEncoding(body, ""));
    ASSERT_TRUE(url);
    struct Case {
        std::optional<guint32> response;  // none: no portal on the bus
        UIMailHandOverStatus status;
        std::string detail;
        const char* why;
    } cases[] = {
        {0u, UIMailHandOverStatus::HandedOver, "the portal took it", "taken"},
        {1u, UIMailHandOverStatus::Cancelled, "the user cancelled", "the user closed a chooser"},
        {2u, UIMailHandOverStatus::NoMailApplication,
         "the portal answered 2; then " + xdgEmail.string() + " exited with status 3",
         "the portal failed: xdg-email says what"},
        {std::nullopt, UIMailHandOverStatus::NoMailApplication,
         "no portal: ", "no portal at all: xdg-email"},
    };
    for (const auto& c : cases) {
        std::optional<FakePortal> portal;
        if (c.response)
            portal.emplace(bus.address(), *c.response);
        UIDesktopMailHandOver handOver(std::make_shared<UIPortalMailHandOver>(bus.address(), 60),
                                       std::make_shared<UIXdgEmailHandOver>(xdgEmail.string()));
        const UIMailHandOverOutcome outcome = handOver.handOverMail(*url);
        EXPECT_EQ(outcome.status, c.status) << c.why << ": " << outcome.detail;
        EXPECT_TRUE(outcome.detail.starts_with(c.detail)) << c.why << ": " << outcome.detail;
        if (portal) {
            EXPECT_EQ(portal->given(), std::pair(subject, body)) << c.why;
        }
    }
}
