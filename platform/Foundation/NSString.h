#pragma once
// Text operations of the platform that work on UTF-8 std::string.
#include <string>
#include <string_view>

enum class NSStringEncoding : unsigned { ASCII = 1, UTF8 = 4 };
inline constexpr NSStringEncoding NSUTF8StringEncoding = NSStringEncoding::UTF8;

// Percent-escaping for URL text: letters, digits, "-_.!~*'()" and ";/?:@&=$," stay as they are;
// every other byte of the UTF-8 text becomes %XX (upper-case hexadecimal). "#" and "+" are escaped
// too: an unescaped "#" would cut a URL at that point, and many receivers of a query read "+" as a
// space. Only UTF-8 is supported; any other encoding is treated as UTF-8.
std::string stringByAddingPercentEscapesUsingEncoding(std::string_view text,
                                                      NSStringEncoding encoding);
