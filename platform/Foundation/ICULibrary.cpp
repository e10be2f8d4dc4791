// ICU opened at its first use instead of at start: only dates in the local format (the screens,
// the summary of a contact with dates), searching names in any letter case and guessing the
// character set of old vCard files use it, and its two libraries (with their 30 MB of data) were
// loaded by every command. Each ICU function the layers call is defined here once and forwards
// to ICU's own; a call to one not listed fails to link, so add its line.
#include <unicode/ucal.h>
#include <unicode/ucol.h>
#include <unicode/ucsdet.h>
#include <unicode/udat.h>
#include <unicode/usearch.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include "Foundation/CardletLazyFunction.h"

#ifndef CARDLET_ICU_LIBRARY
#define CARDLET_ICU_LIBRARY "libicui18n.so"
#endif

// The common library (u_*) comes with the i18n one, so its functions are found through it.
CARDLET_LAZY_LIBRARY(icuLibrary, CARDLET_ICU_LIBRARY, "ICU (dates in the local format)")

CARDLET_LAZY_FUNCTION(icuLibrary, UChar*, u_strFromUTF8WithSub,
                      (UChar * dest, int32_t destCapacity, int32_t* pDestLength, const char* src,
                       int32_t srcLength, UChar32 subchar, int32_t* pNumSubstitutions,
                       UErrorCode* pErrorCode),
                      (dest, destCapacity, pDestLength, src, srcLength, subchar, pNumSubstitutions,
                       pErrorCode))
CARDLET_LAZY_FUNCTION(icuLibrary, char*, u_strToUTF8WithSub,
                      (char* dest, int32_t destCapacity, int32_t* pDestLength, const UChar* src,
                       int32_t srcLength, UChar32 subchar, int32_t* pNumSubstitutions,
                       UErrorCode* pErrorCode),
                      (dest, destCapacity, pDestLength, src, srcLength, subchar, pNumSubstitutions,
                       pErrorCode))
CARDLET_LAZY_FUNCTION(icuLibrary, const char*, u_errorName, (UErrorCode code), (code))
CARDLET_LAZY_FUNCTION(icuLibrary, int32_t, ucal_getCanonicalTimeZoneID,
                      (const UChar* id, int32_t len, UChar* result, int32_t resultCapacity,
                       UBool* isSystemID, UErrorCode* status),
                      (id, len, result, resultCapacity, isSystemID, status))
CARDLET_LAZY_FUNCTION(icuLibrary, UDateFormat*, udat_open,
                      (UDateFormatStyle timeStyle, UDateFormatStyle dateStyle, const char* locale,
                       const UChar* tzID, int32_t tzIDLength, const UChar* pattern,
                       int32_t patternLength, UErrorCode* status),
                      (timeStyle, dateStyle, locale, tzID, tzIDLength, pattern, patternLength,
                       status))
CARDLET_LAZY_FUNCTION(icuLibrary, void, udat_close, (UDateFormat * format), (format))
CARDLET_LAZY_FUNCTION(icuLibrary, int32_t, udat_format,
                      (const UDateFormat* format, UDate dateToFormat, UChar* result,
                       int32_t resultLength, UFieldPosition* position, UErrorCode* status),
                      (format, dateToFormat, result, resultLength, position, status))

// Guessing the character set of vCard text that declares none (Classes/ABVCardCharset).
CARDLET_LAZY_FUNCTION(icuLibrary, UCharsetDetector*, ucsdet_open, (UErrorCode * status), (status))
CARDLET_LAZY_FUNCTION(icuLibrary, void, ucsdet_close, (UCharsetDetector * ucsd), (ucsd))
CARDLET_LAZY_FUNCTION(icuLibrary, void, ucsdet_setText,
                      (UCharsetDetector * ucsd, const char* textIn, int32_t len,
                       UErrorCode* status),
                      (ucsd, textIn, len, status))
CARDLET_LAZY_FUNCTION(icuLibrary, const UCharsetMatch*, ucsdet_detect,
                      (UCharsetDetector * ucsd, UErrorCode* status), (ucsd, status))
CARDLET_LAZY_FUNCTION(icuLibrary, int32_t, ucsdet_getConfidence,
                      (const UCharsetMatch* ucsm, UErrorCode* status), (ucsm, status))
CARDLET_LAZY_FUNCTION(icuLibrary, const char*, ucsdet_getName,
                      (const UCharsetMatch* ucsm, UErrorCode* status), (ucsm, status))

// Searching (Classes/ABPersonSearch).
CARDLET_LAZY_FUNCTION(icuLibrary, UChar*, u_strFromUTF8,
                      (UChar * dest, int32_t destCapacity, int32_t* pDestLength, const char* src,
                       int32_t srcLength, UErrorCode* pErrorCode),
                      (dest, destCapacity, pDestLength, src, srcLength, pErrorCode))
CARDLET_LAZY_FUNCTION(icuLibrary, int32_t, u_strCaseCompare,
                      (const UChar* s1, int32_t length1, const UChar* s2, int32_t length2,
                       uint32_t options, UErrorCode* pErrorCode),
                      (s1, length1, s2, length2, options, pErrorCode))
CARDLET_LAZY_FUNCTION(icuLibrary, UCollator*, ucol_open, (const char* loc, UErrorCode* status),
                      (loc, status))
CARDLET_LAZY_FUNCTION(icuLibrary, void, ucol_close, (UCollator * coll), (coll))
CARDLET_LAZY_FUNCTION(icuLibrary, void, ucol_setStrength,
                      (UCollator * coll, UCollationStrength strength), (coll, strength))
CARDLET_LAZY_FUNCTION(icuLibrary, UStringSearch*, usearch_openFromCollator,
                      (const UChar* pattern, int32_t patternlength, const UChar* text,
                       int32_t textlength, const UCollator* collator, UBreakIterator* breakiter,
                       UErrorCode* status),
                      (pattern, patternlength, text, textlength, collator, breakiter, status))
CARDLET_LAZY_FUNCTION(icuLibrary, void, usearch_close, (UStringSearch * searchiter), (searchiter))
CARDLET_LAZY_FUNCTION(icuLibrary, void, usearch_setText,
                      (UStringSearch * strsrch, const UChar* text, int32_t textlength,
                       UErrorCode* status),
                      (strsrch, text, textlength, status))
CARDLET_LAZY_FUNCTION(icuLibrary, int32_t, usearch_first,
                      (UStringSearch * strsrch, UErrorCode* status), (strsrch, status))
