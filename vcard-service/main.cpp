// cardlet-vcard-service: answers the vCard link of a Cardlet email with the card as a download.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vcard-service/ServiceOptions.h"
#include "vcard-service/VcardServer.h"

#ifndef CARDLET_VERSION
#define CARDLET_VERSION "0.1.0"
#endif

int main(int argc, char* argv[]) {
    using namespace vcardservice;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    ServiceOptions options;
    std::string error;
    if (!parseServiceOptions(arguments, options, error)) {
        std::fprintf(stderr, "cardlet-vcard-service: %s\nTry 'cardlet-vcard-service --help'.\n",
                     error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(serviceUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("cardlet-vcard-service %s\n", CARDLET_VERSION);
        return 0;
    }

    // The stop signals are taken by sigwait below; blocked before the server's threads start,
    // they stay blocked in every one of them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);  // a client gone mid-answer is the server's business, not fatal

    VcardServer server;
    if (!server.init(options, /*accessLogFd=*/1, error)) {
        std::fprintf(stderr, "cardlet-vcard-service: %s\n", error.c_str());
        return 1;
    }
    ListenAddress bound = options.listen;
    bound.port = server.port();
    std::fprintf(stderr, "cardlet-vcard-service: listening on %s://%s/\n",
                 options.tls() ? "https" : "http", bound.text().c_str());

    int received = 0;
    while (sigwait(&stopSignals, &received) != 0) {
    }
    std::fprintf(stderr, "cardlet-vcard-service: %s, finishing the requests under way\n",
                 received == SIGTERM ? "SIGTERM" : "SIGINT");
    // A request under way has at most the idle timeout between two reads; allow it that long.
    server.stop(std::chrono::seconds(options.timeoutSeconds));
    std::fputs("cardlet-vcard-service: stopped\n", stderr);
    return 0;
}
