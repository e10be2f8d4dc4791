// The contacts library (libebook-contacts) opened at the first vCard operation instead of at
// start: only import, export and the vCard forms of show and send use it, and loading its chain
// (libphonenumber, protobuf, NSS, krb5, libsoup...) was most of the start-up time of every other
// command. Each of its functions the vCard code calls is defined here once and forwards to the
// library's own; a call to one not listed fails to link, so add its line. glib itself is linked
// (UIKit's portal hand-over uses GIO), so its functions are called directly.
#include <libebook-contacts/libebook-contacts.h>

#include "Foundation/CardletLazyFunction.h"

#ifndef CARDLET_CONTACTS_LIBRARY
#define CARDLET_CONTACTS_LIBRARY "libebook-contacts-1.2.so.4"
#endif

CARDLET_LAZY_LIBRARY(contactsLibrary, CARDLET_CONTACTS_LIBRARY,
                     "the contacts library (vCard files)")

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
