// The desktop portal's mail hand-over, in libcardlet-portal.so: GIO (with glib, gobject and their
// chain) is loaded only when a mail is handed over, never by the other commands;
// UIKit/UIPortalMailHandOverLoader.cpp calls the two entry points below.
//
// The portal is asked with GDBus, synchronously, on the calling worker: the Response signal comes
// to a main context of this call's own, which this thread runs until the answer or a bound, so
// nothing here touches the application's loop or another thread's context.
#include <gio/gio.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Foundation/NSURL.h"
#include "UIKit/UIMailHandOver.h"
#include "UIKit/UIPortalMailHandOverModule.h"

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kEmailInterface = "org.freedesktop.portal.Email";
// A portal that does not answer a property read in this time is taken for none.
constexpr int kProbeMilliseconds = 5000;

UIMailHandOverOutcome outcome(UIMailHandOverStatus status, std::string detail) {
    return {status, std::move(detail)};
}

// Whether there is a session bus to ask at all, looked at before GIO is, which would otherwise
// try to start one (autolaunch) on a machine without.
bool sessionBusExpected() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && runtime[0] == '/' &&
           std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

// The bus connection, made while `context` is this thread's default, so that signal callbacks
// are dispatched there.
GDBusConnection* connect(const std::string& address, std::string* why) {
    GError* error = nullptr;
    GDBusConnection* bus = nullptr;
    if (address.empty()) {
        if (!sessionBusExpected()) {
            *why = "no session bus";
            return nullptr;
        }
        bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    } else {
        bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
    }
    if (!bus) {
        *why = error ? error->message : "no session bus";
        g_clear_error(&error);
    }
    return bus;
}

bool emailVersion(GDBusConnection* bus, std::string* why) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kEmailInterface, "version"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, kProbeMilliseconds, nullptr, &error);
    if (!reply) {
        *why = error ? error->message : "no answer";
        g_clear_error(&error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

// "mailto:?subject=S&body=B" as composed here: the two values, unescaped.
bool subjectAndBody(const std::string& url, std::string& subject, std::string& body) {
    const std::string start = "mailto:?subject=";
    const size_t separator = url.find("&body=");
    if (url.rfind(start, 0) != 0 || separator == std::string::npos)
        return false;
    auto s = stringByRemovingPercentEncoding(url.substr(start.size(), separator - start.size()));
    auto b = stringByRemovingPercentEncoding(url.substr(separator + 6));
    if (!s || !b)
        return false;
    subject = std::move(*s);
    body = std::move(*b);
    return true;
}

struct Answer {
    bool arrived = false;
    bool timedOut = false;
    guint32 response = 2;
};

void onResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* parameters, gpointer data) {
    auto* answer = static_cast<Answer*>(data);
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &answer->response, &results);
    if (results)
        g_variant_unref(results);
    answer->arrived = true;
}

gboolean onTimeout(gpointer data) {
    static_cast<Answer*>(data)->timedOut = true;
    return G_SOURCE_REMOVE;
}

// The request object's path the portal will use for our handle token.
std::string requestPath(GDBusConnection* bus, const std::string& token) {
    std::string sender = g_dbus_connection_get_unique_name(bus);
    if (!sender.empty() && sender[0] == ':')
        sender.erase(0, 1);
    for (char& c : sender) {
        if (c == '.')
            c = '_';
    }
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

}  // namespace

extern "C" bool cardlet_portal_answers(const std::string& busAddress) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    std::string why;
    GDBusConnection* bus = connect(busAddress, &why);
    const bool answers = bus && emailVersion(bus, &why);
    if (bus)
        g_object_unref(bus);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return answers;
}

namespace {

UIMailHandOverOutcome portalHandOver(const std::string& busAddress, unsigned responseSeconds,
                                     const NSURL& mailto) {
    std::string subject, body;
    if (!subjectAndBody(mailto.absoluteString(), subject, body))
        return outcome(UIMailHandOverStatus::CouldNotStart, "not a mail URL of this application");
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    std::string why;
    UIMailHandOverOutcome result;
    GDBusConnection* bus = connect(busAddress, &why);
    if (!bus || !emailVersion(bus, &why)) {
        result = outcome(UIMailHandOverStatus::NoMailApplication, "no portal: " + why);
    } else {
        // A token of this process and call, so that the request's path is known before the call
        // and the Response cannot be missed.
        static std::atomic<unsigned> calls{0};
        const std::string token =
            "cardlet" + std::to_string(getpid()) + "_" + std::to_string(calls.fetch_add(1));
        const std::string path = requestPath(bus, token);
        Answer answer;
        const guint subscription = g_dbus_connection_signal_subscribe(
            bus, kPortalName, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, onResponse, &answer, nullptr);
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token",
                              g_variant_new_string(token.c_str()));
        g_variant_builder_add(&options, "{sv}", "subject", g_variant_new_string(subject.c_str()));
        g_variant_builder_add(&options, "{sv}", "body", g_variant_new_string(body.c_str()));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, kPortalName, kPortalPath, kEmailInterface, "ComposeEmail",
            g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
            -1, nullptr, &error);
        if (!reply) {
            result = outcome(
                UIMailHandOverStatus::CouldNotStart,
                std::string("the portal refused: ") + (error ? error->message : "no answer"));
            g_clear_error(&error);
        } else {
            g_variant_unref(reply);
            GSource* timeout = g_timeout_source_new_seconds(responseSeconds);
            g_source_set_callback(timeout, onTimeout, &answer, nullptr);
            g_source_attach(timeout, context);
            while (!answer.arrived && !answer.timedOut)
                g_main_context_iteration(context, TRUE);
            g_source_destroy(timeout);
            g_source_unref(timeout);
            if (!answer.arrived) {
                result = outcome(UIMailHandOverStatus::CouldNotStart, "the portal never answered");
            } else if (answer.response == 0) {
                result = outcome(UIMailHandOverStatus::HandedOver, "the portal took it");
            } else if (answer.response == 1) {
                result = outcome(UIMailHandOverStatus::Cancelled, "the user cancelled");
            } else {
                result = outcome(UIMailHandOverStatus::CouldNotStart,
                                 "the portal answered " + std::to_string(answer.response));
            }
        }
        g_dbus_connection_signal_unsubscribe(bus, subscription);
    }
    if (bus)
        g_object_unref(bus);
    // Whatever the connection left for this context runs before it goes.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return result;
}

}  // namespace

extern "C" void cardlet_portal_hand_over(const std::string& busAddress, unsigned responseSeconds,
                                         const NSURL& mailto, UIMailHandOverOutcome* handOver) {
    *handOver = portalHandOver(busAddress, responseSeconds, mailto);
}
