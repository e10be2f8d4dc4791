// The contacts library (libebook-contacts, with its glib) opened at the first vCard operation
// instead of at start: only import, export and the vCard forms of show and send use it, and
// loading its chain (libphonenumber, protobuf, NSS, krb5, libsoup...) was most of the start-up
// time of every other command. Each function the vCard code calls is defined here once and
// forwards to the library's own; a call to one not listed fails to link, so add its line.
#include <libebook-contacts/libebook-contacts.h>

#include <array>

#include "Foundation/CardletLazyFunction.h"

#ifndef CARDLET_CONTACTS_LIBRARY
#define CARDLET_CONTACTS_LIBRARY "libebook-contacts-1.2.so.4"
#endif

// glib and gobject come with it, so their functions are found through it too.
CARDLET_LAZY_LIBRARY(contactsLibrary, CARDLET_CONTACTS_LIBRARY,
                     "the contacts library (vCard files)")

namespace {

// glib's character classes for the bytes 0-127 (none for the others), which its g_ascii_is*
// macros read from a table rather than through a function call.
constexpr std::array<guint16, 256> asciiTable() {
    std::array<guint16, 256> table{};
    for (int c = 0; c < 128; ++c) {
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        const bool digit = c >= '0' && c <= '9';
        const bool graph = c > ' ' && c < 127;
        guint16 bits = 0;
        bits |= (upper || lower || digit) ? G_ASCII_ALNUM : 0;
        bits |= (upper || lower) ? G_ASCII_ALPHA : 0;
        bits |= (c < ' ' || c == 127) ? G_ASCII_CNTRL : 0;
        bits |= digit ? G_ASCII_DIGIT : 0;
        bits |= graph ? G_ASCII_GRAPH : 0;
        bits |= lower ? G_ASCII_LOWER : 0;
        bits |= (graph || c == ' ') ? G_ASCII_PRINT : 0;
        bits |= (graph && !upper && !lower && !digit) ? G_ASCII_PUNCT : 0;
        bits |= (c == ' ' || (c >= '\t' && c <= '\r')) ? G_ASCII_SPACE : 0;
        bits |= upper ? G_ASCII_UPPER : 0;
        bits |= (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) ? G_ASCII_XDIGIT : 0;
        table[c] = bits;
    }
    return table;
}
constexpr std::array<guint16, 256> kAsciiTable = asciiTable();

}  // namespace

// Under a name of its own with glib's symbol name, for the reason CARDLET_LAZY_FUNCTION gives.
extern "C" __attribute__((visibility("hidden")))
const guint16* const cardletLazy_g_ascii_table asm("g_ascii_table");
static_assert(std::is_same_v<decltype(g_ascii_table), decltype(cardletLazy_g_ascii_table)>);
const guint16* const cardletLazy_g_ascii_table = kAsciiTable.data();

// The vCard parser and writer.
CARDLET_LAZY_FUNCTION(contactsLibrary, EVCard*, e_vcard_new, (void), ())
CARDLET_LAZY_FUNCTION(contactsLibrary, EVCard*, e_vcard_new_from_string, (const gchar* str), (str))
CARDLET_LAZY_FUNCTION(contactsLibrary, gchar*, e_vcard_to_string,
                      (EVCard * evc, EVCardFormat format), (evc, format))
CARDLET_LAZY_FUNCTION(contactsLibrary, GList*, e_vcard_get_attributes, (EVCard * evcard), (evcard))
CARDLET_LAZY_FUNCTION(contactsLibrary, void, e_vcard_append_attribute,
                      (EVCard * evc, EVCardAttribute* attr), (evc, attr))
CARDLET_LAZY_FUNCTION(contactsLibrary, EVCardAttribute*, e_vcard_attribute_new,
                      (const gchar* attr_group, const gchar* attr_name), (attr_group, attr_name))
CARDLET_LAZY_FUNCTION(contactsLibrary, const gchar*, e_vcard_attribute_get_group,
                      (EVCardAttribute * attr), (attr))
CARDLET_LAZY_FUNCTION(contactsLibrary, const gchar*, e_vcard_attribute_get_name,
                      (EVCardAttribute * attr), (attr))
CARDLET_LAZY_FUNCTION(contactsLibrary, GList*, e_vcard_attribute_get_values,
                      (EVCardAttribute * attr), (attr))
CARDLET_LAZY_FUNCTION(contactsLibrary, GList*, e_vcard_attribute_get_values_decoded,
                      (EVCardAttribute * attr), (attr))
CARDLET_LAZY_FUNCTION(contactsLibrary, GList*, e_vcard_attribute_get_param,
                      (EVCardAttribute * attr, const gchar* name), (attr, name))
CARDLET_LAZY_FUNCTION(contactsLibrary, void, e_vcard_attribute_add_value,
                      (EVCardAttribute * attr, const gchar* value), (attr, value))
CARDLET_LAZY_FUNCTION(contactsLibrary, void, e_vcard_attribute_add_param,
                      (EVCardAttribute * attr, EVCardAttributeParam* param), (attr, param))
CARDLET_LAZY_FUNCTION(contactsLibrary, EVCardAttributeParam*, e_vcard_attribute_param_new,
                      (const gchar* name), (name))
CARDLET_LAZY_FUNCTION(contactsLibrary, void, e_vcard_attribute_param_add_value,
                      (EVCardAttributeParam * param, const gchar* value), (param, value))

// glib and gobject.
CARDLET_LAZY_FUNCTION(contactsLibrary, void, g_free, (gpointer mem), (mem))
// Contact identities (Classes/ABVCardUID).
CARDLET_LAZY_FUNCTION(contactsLibrary, gchar*, g_uuid_string_random, (void), ())
CARDLET_LAZY_FUNCTION(contactsLibrary, GChecksum*, g_checksum_new, (GChecksumType checksum_type),
                      (checksum_type))
CARDLET_LAZY_FUNCTION(contactsLibrary, void, g_checksum_update,
                      (GChecksum * checksum, const guchar* data, gssize length),
                      (checksum, data, length))
CARDLET_LAZY_FUNCTION(contactsLibrary, void, g_checksum_get_digest,
                      (GChecksum * checksum, guint8* buffer, gsize* digest_len),
                      (checksum, buffer, digest_len))
CARDLET_LAZY_FUNCTION(contactsLibrary, void, g_checksum_free, (GChecksum * checksum), (checksum))
CARDLET_LAZY_FUNCTION(contactsLibrary, void, g_object_unref, (gpointer object), (object))
CARDLET_LAZY_FUNCTION(contactsLibrary, guint, g_log_set_handler,
                      (const gchar* log_domain, GLogLevelFlags log_levels, GLogFunc log_func,
                       gpointer user_data),
                      (log_domain, log_levels, log_func, user_data))
CARDLET_LAZY_FUNCTION(contactsLibrary, gint, g_ascii_strncasecmp,
                      (const gchar* s1, const gchar* s2, gsize n), (s1, s2, n))
CARDLET_LAZY_FUNCTION(contactsLibrary, gchar, g_ascii_tolower, (gchar c), (c))
CARDLET_LAZY_FUNCTION(contactsLibrary, gchar, g_ascii_toupper, (gchar c), (c))
CARDLET_LAZY_FUNCTION(contactsLibrary, gint, g_ascii_xdigit_value, (gchar c), (c))
CARDLET_LAZY_FUNCTION(contactsLibrary, guchar*, g_base64_decode,
                      (const gchar* text, gsize* out_len), (text, out_len))
CARDLET_LAZY_FUNCTION(contactsLibrary, gchar*, g_base64_encode, (const guchar* data, gsize len),
                      (data, len))
CARDLET_LAZY_FUNCTION(contactsLibrary, gchar*, g_convert,
                      (const gchar* str, gssize len, const gchar* to_codeset,
                       const gchar* from_codeset, gsize* bytes_read, gsize* bytes_written,
                       GError** error),
                      (str, len, to_codeset, from_codeset, bytes_read, bytes_written, error))
CARDLET_LAZY_FUNCTION(contactsLibrary, gchar*, g_utf8_make_valid, (const gchar* str, gssize len),
                      (str, len))
CARDLET_LAZY_FUNCTION(contactsLibrary, gboolean, g_utf8_validate,
                      (const gchar* str, gssize max_len, const gchar** end), (str, max_len, end))
