#pragma once
// Calls into a system library that is opened at the first call instead of at start: the
// library's own header declares the functions, a .cpp of the layer that uses them defines each
// one with CARDLET_LAZY_FUNCTION, which looks the real function up once and calls it. The
// library is then not linked (only its headers are used), so it is not in the binary's
// DT_NEEDED list. A library that cannot be loaded ends the process with a clear message at the
// first call, since such functions have no way to report it.
//
//   CARDLET_LAZY_LIBRARY(contactsLibrary, "libebook-contacts-1.2.so.4", "the contacts library")
//   CARDLET_LAZY_FUNCTION(contactsLibrary, EVCard*, e_vcard_new, (void), ())
//
// A definition whose parameters differ from the header's is a compile error, so the list cannot
// drift from the library. The definitions are hidden: they stand in for the library only within
// this binary and never for a library that another one (Qt, say) loads for itself.
#include <type_traits>

#include "Foundation/CardletModule.h"

// A function `accessor()` answering the library, opened at its first use.
#define CARDLET_LAZY_LIBRARY(accessor, soname, what)                        \
    namespace {                                                             \
    CardletModule& accessor() {                                             \
        static CardletModule library = CardletModule::system(soname, what); \
        return library;                                                     \
    }                                                                       \
    }

// The definition is made under a name of its own, given the library's symbol name with an asm
// label, since a header that declares the function visible (ICU's, glib's) may not be followed
// by a hidden definition of the same declaration; the static_assert keeps the two the same type.
// The name is expanded before it is quoted: ICU's headers rename every function to one with the
// library's version in it (u_errorName to u_errorName_72), and that is the exported name.
#define CARDLET_LAZY_QUOTED(name) #name
#define CARDLET_LAZY_FUNCTION(library, ret, name, params, args)                       \
    extern "C" __attribute__((visibility("hidden")))                                  \
    ret cardletLazy_##name params asm(CARDLET_LAZY_QUOTED(name));                     \
    static_assert(std::is_same_v<decltype(&name), decltype(&cardletLazy_##name)>,     \
                  "not the library's own declaration");                               \
    extern "C" ret cardletLazy_##name params {                                        \
        static auto* const real =                                                     \
            cardletLazyLookUp<decltype(&name)>(library(), CARDLET_LAZY_QUOTED(name)); \
        return real args;                                                             \
    }

template <class Pointer>
Pointer cardletLazyLookUp(CardletModule& library, const char* name) {
    auto* function = reinterpret_cast<Pointer>(library.symbol(name));
    if (!function)
        library.fail();
    return function;
}
