// libjpeg opened at the first picture made smaller instead of at start: only sending a contact
// with a large picture needs it, and every other command loaded it. Each function the scaler
// calls is defined here once and forwards to libjpeg's own; a call to one not listed fails to
// link, so add its line. libjpeg reports errors through the error manager's own function
// pointers (the scaler's longjmp), which these calls pass through untouched.
#include <cstdio>

#include <jpeglib.h>

#include "Foundation/CardletLazyFunction.h"

#ifndef CARDLET_JPEG_LIBRARY
#define CARDLET_JPEG_LIBRARY "libjpeg.so.62"
#endif

CARDLET_LAZY_LIBRARY(jpegLibrary, CARDLET_JPEG_LIBRARY, "libjpeg (making pictures smaller)")

CARDLET_LAZY_FUNCTION(jpegLibrary, struct jpeg_error_mgr*, jpeg_std_error,
                      (struct jpeg_error_mgr * err), (err))
CARDLET_LAZY_FUNCTION(jpegLibrary, void, jpeg_CreateCompress,
                      (j_compress_ptr cinfo, int version, size_t structsize),
                      (cinfo, version, structsize))
CARDLET_LAZY_FUNCTION(jpegLibrary, void, jpeg_CreateDecompress,
                      (j_decompress_ptr cinfo, int version, size_t structsize),
                      (cinfo, version, structsize))
CARDLET_LAZY_FUNCTION(jpegLibrary, void, jpeg_destroy_compress, (j_compress_ptr cinfo), (cinfo))
CARDLET_LAZY_FUNCTION(jpegLibrary, void, jpeg_destroy_decompress, (j_decompress_ptr cinfo), (cinfo))
CARDLET_LAZY_FUNCTION(jpegLibrary, void, jpeg_mem_src,
                      (j_decompress_ptr cinfo, const unsigned char* inbuffer, unsigned long insize),
                      (cinfo, inbuffer, insize))
CARDLET_LAZY_FUNCTION(jpegLibrary, void, jpeg_mem_dest,
                      (j_compress_ptr cinfo, unsigned char** outbuffer, unsigned long* outsize),
                      (cinfo, outbuffer, outsize))
CARDLET_LAZY_FUNCTION(jpegLibrary, void, jpeg_save_markers,
                      (j_decompress_ptr cinfo, int marker_code, unsigned int length_limit),
                      (cinfo, marker_code, length_limit))
CARDLET_LAZY_FUNCTION(jpegLibrary, int, jpeg_read_header,
                      (j_decompress_ptr cinfo, boolean require_image), (cinfo, require_image))
CARDLET_LAZY_FUNCTION(jpegLibrary, boolean, jpeg_start_decompress, (j_decompress_ptr cinfo),
                      (cinfo))
CARDLET_LAZY_FUNCTION(jpegLibrary, JDIMENSION, jpeg_read_scanlines,
                      (j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION max_lines),
                      (cinfo, scanlines, max_lines))
CARDLET_LAZY_FUNCTION(jpegLibrary, boolean, jpeg_finish_decompress, (j_decompress_ptr cinfo),
                      (cinfo))
CARDLET_LAZY_FUNCTION(jpegLibrary, void, jpeg_set_defaults, (j_compress_ptr cinfo), (cinfo))
CARDLET_LAZY_FUNCTION(jpegLibrary, void, jpeg_set_quality,
                      (j_compress_ptr cinfo, int quality, boolean force_baseline),
                      (cinfo, quality, force_baseline))
CARDLET_LAZY_FUNCTION(jpegLibrary, void, jpeg_start_compress,
                      (j_compress_ptr cinfo, boolean write_all_tables), (cinfo, write_all_tables))
CARDLET_LAZY_FUNCTION(jpegLibrary, JDIMENSION, jpeg_write_scanlines,
                      (j_compress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION num_lines),
                      (cinfo, scanlines, num_lines))
CARDLET_LAZY_FUNCTION(jpegLibrary, void, jpeg_finish_compress, (j_compress_ptr cinfo), (cinfo))
// For the tests' own JPEG files (tests/Classes/LargeJPEG.h).
CARDLET_LAZY_FUNCTION(jpegLibrary, void, jpeg_write_marker,
                      (j_compress_ptr cinfo, int marker, const JOCTET* dataptr,
                       unsigned int datalen),
                      (cinfo, marker, dataptr, datalen))
