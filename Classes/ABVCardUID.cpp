/*
 * Makes urn:uuid: identifiers with GLib, either random or hashed from a book and record
 * identifier, so only the hashed kind repeats for equal input.
 */
#include "Classes/ABVCardUID.h"

#include <glib.h>

#include <array>
#include <cstdio>
#include <memory>

std::string ABVCardNewUID() {
    std::unique_ptr<gchar, decltype(&g_free)> uuid(g_uuid_string_random(), g_free);
    return std::string("urn:uuid:") + uuid.get();
}

std::string ABVCardStableUID(std::string_view book, ABRecordID id) {
    // Book "b" and id 7 hash as "cardlet:b#7"; changing this form would change the UID of contacts
    // already exported.
    const std::string name = "cardlet:" + std::string(book) + "#" + std::to_string(id);
    std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sha1(g_checksum_new(G_CHECKSUM_SHA1),
                                                                g_checksum_free);
    g_checksum_update(sha1.get(), reinterpret_cast<const guchar*>(name.data()),
                      static_cast<gssize>(name.size()));
    // Room for the whole SHA-1 digest, though only its first 16 bytes are used.
    std::array<guint8, 20> digest{};
    gsize length = digest.size();
    g_checksum_get_digest(sha1.get(), digest.data(), &length);
    // Keeps the low four bits: 0xa7 becomes 0x57.
    digest[6] = static_cast<guint8>((digest[6] & 0x0f) | 0x50);  // version 5
    digest[8] = static_cast<guint8>((digest[8] & 0x3f) | 0x80);  // the RFC 4122 variant
    std::string text = "urn:uuid:";
    for (size_t i = 0; i < 16; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        text += hex;
        // Hyphens after bytes 4, 6, 8 and 10 group the digits 8-4-4-4-12.
        if (i == 3 || i == 5 || i == 7 || i == 9)
            text += '-';
    }
    return text;
}
