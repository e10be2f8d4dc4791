#pragma once
// Shared libraries loaded when first used rather than when the process starts, so that a
// command that does not need the window or the vCard parser does not pay for loading them (the
// dynamic loader is most of a short command's run time).
//
// Two kinds:
//   - a module of ours, libcardlet-<name>.so (cmake: cardlet_module), looked for next to the
//     running binary (/proc/self/exe: the build tree and bin/ of a relocated install), then in
//     ../lib/cardlet/ beside it (the installed layout), then in the build tree it was built in;
//   - a system library, by its soname (the one it was linked against at build time).
// A module is opened once, with every symbol of it bound at that moment (RTLD_NOW), so that a
// broken install fails at load with the missing symbol's name rather than later in the middle
// of a run. Thread-safe; modules stay loaded until the process ends.
//
// Use, for a module exporting  extern "C" int cardlet_window_run(int, char**):
//   static CardletModule window = CardletModule::ours("window", "the window");
//   auto run = window.function<int(int, char**)>("cardlet_window_run");
//   if (!run) { fputs(window.error().c_str(), stderr); return 1; }
// and for calls into a system library that must not be linked at start, see
// CardletLazyFunction.h.
#include <mutex>
#include <string>

class CardletModule {
  public:
    // libcardlet-<name>.so of this build; `what` names it in errors ("the window").
    static CardletModule ours(std::string name, std::string what);
    // A system library by soname ("libebook-contacts-1.2.so.4").
    static CardletModule system(std::string soname, std::string what);

    // Opens the library the first time; answers whether it is open.
    [[nodiscard]] bool load();
    // The address of an exported symbol, loading the library first; null (with error() saying
    // why) when the library or the symbol is missing.
    void* symbol(const char* name);
    template <class Signature>
    Signature* function(const char* name) {
        return reinterpret_cast<Signature*>(symbol(name));
    }
    // Why the last load or look-up failed, as one line for a person: "cardlet: the window
    // cannot be loaded (libcardlet-window.so: cannot open shared object file...)\n".
    std::string error() const;
    // Where the library was found (empty before it is loaded, or for a system library).
    std::string path() const;

    // Prints error() and ends the process: for calls that have no way to report a failure (a
    // system library's functions), where carrying on would crash instead.
    [[noreturn]] void fail() const;

  private:
    CardletModule(std::string file, std::string what, bool ours)
        : file_(std::move(file)), what_(std::move(what)), ours_(ours) {}
    bool open();

    std::string file_;
    std::string what_;
    bool ours_ = false;
    mutable std::mutex mutex_;
    bool tried_ = false;
    void* handle_ = nullptr;
    std::string path_;
    std::string error_;
};
