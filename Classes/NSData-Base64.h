#pragma once
// Base64 (RFC 4648, standard alphabet) writing and reading for the platform byte buffer. The
// reader is lenient in the way mail demands: it skips anything outside the alphabet (blanks, line
// breaks a mail program added), stops at the first "=", and drops an incomplete final group, so a
// damaged text only gets shorter and the property-list reader after it refuses it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/NSData.h"

// The Base64 text of the bytes without line breaks.
std::string base64Encoding(const NSData& data);

// The Base64 text broken into lines: a "\n" follows every group of four characters that brings
// the line to lineLength characters or more, the last group included. 0 makes no line breaks.
std::string base64EncodingWithLineLength(const NSData& data, unsigned lineLength);

// The decoded bytes. No text, or a text with any byte outside ASCII, gives an empty buffer.
NSData dataWithBase64EncodedString(std::optional<std::string_view> text);
NSData initWithBase64EncodedString(std::optional<std::string_view> text);

// Whether data begins with the given bytes; false for an absent or empty prefix and for one
// longer than data.
bool hasPrefix(const NSData& data, const NSData* prefix);
bool hasPrefixBytes(const NSData& data, const void* bytes, unsigned length);
