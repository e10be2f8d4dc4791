#pragma once
// The LINK argument of the commands that take a received contact: an import link, a bare contact
// payload, or "-" to read either from standard input (at most an import link's bound). Read the
// way link intake reads a link.
#include <string>

#include "Classes/ImportLink.h"

// NotImportLink for a URL that is no import link; Unreadable for a payload that does not read or
// standard input that cannot be read or is over the bound.
ImportLinkReading readLinkArgument(const std::string& argument);
