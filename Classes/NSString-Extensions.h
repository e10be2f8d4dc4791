#pragma once
// urlencode: text escaped so that it can stand as one value of a URL query.
#include <string>
#include <string_view>

#include "Foundation/NSString.h"

// The platform's percent-escaping, then "&", "=" and "?" replaced by "%26", "%3d" and "%3f" (in
// that order), so that the query's own separators no longer split the value.
std::string urlencode(std::string_view text, NSStringEncoding encoding);
