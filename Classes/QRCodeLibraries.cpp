// libqrencode and zlib opened at the first QR code instead of at start: only a QR code of a
// contact's vCard needs them (zlib deflates its PNG), and every other command loaded them.
// Each function the QR code calls is defined here once and forwards to the library's own; a call
// to one not listed fails to link, so add its line.
#include <qrencode.h>
#include <zlib.h>

#include "Foundation/CardletLazyFunction.h"

#ifndef CARDLET_QRENCODE_LIBRARY
#define CARDLET_QRENCODE_LIBRARY "libqrencode.so.4"
#endif
#ifndef CARDLET_ZLIB_LIBRARY
#define CARDLET_ZLIB_LIBRARY "libz.so.1"
#endif

CARDLET_LAZY_LIBRARY(qrencodeLibrary, CARDLET_QRENCODE_LIBRARY, "libqrencode (QR codes)")
CARDLET_LAZY_LIBRARY(zlibLibrary, CARDLET_ZLIB_LIBRARY, "zlib (QR code pictures)")

CARDLET_LAZY_FUNCTION(qrencodeLibrary, QRcode*, QRcode_encodeData,
                      (int size, const unsigned char* data, int version, QRecLevel level),
                      (size, data, version, level))
CARDLET_LAZY_FUNCTION(qrencodeLibrary, void, QRcode_free, (QRcode * qrcode), (qrcode))

CARDLET_LAZY_FUNCTION(zlibLibrary, int, compress2,
                      (Bytef * dest, uLongf* destLen, const Bytef* source, uLong sourceLen,
                       int level),
                      (dest, destLen, source, sourceLen, level))
CARDLET_LAZY_FUNCTION(zlibLibrary, uLong, compressBound, (uLong sourceLen), (sourceLen))
CARDLET_LAZY_FUNCTION(zlibLibrary, uLong, crc32, (uLong crc, const Bytef* buf, uInt len),
                      (crc, buf, len))
