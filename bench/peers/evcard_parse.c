/* The peer of `cardlet import` in the vCard import benchmark: the contacts library alone parsing
 * the same file. It reads the file, cuts it at each BEGIN:VCARD, and has libebook-contacts parse
 * every card completely (its attributes are asked for, since it parses lazily), then frees it. */
#include <libebook-contacts/libebook-contacts.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: evcard_parse FILE.vcf\n", stderr);
        return 2;
    }
    gchar* text = NULL;
    gsize length = 0;
    if (!g_file_get_contents(argv[1], &text, &length, NULL))
        return 1;
    size_t cards = 0, attributes = 0;
    char* at = strstr(text, "BEGIN:VCARD");
    while (at) {
        char* next = strstr(at + 11, "BEGIN:VCARD");
        const char saved = next ? *next : 0;
        if (next)
            *next = 0;
        EVCard* card = e_vcard_new_from_string(at);
        attributes += g_list_length(e_vcard_get_attributes(card));
        g_object_unref(card);
        ++cards;
        if (next)
            *next = saved;
        at = next;
    }
    g_free(text);
    printf("%zu cards, %zu attributes\n", cards, attributes);
    return cards > 0 ? 0 : 1;
}
