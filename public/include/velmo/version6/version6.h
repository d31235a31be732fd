/* A plain C interface to the Version 6 converter, for C callers and for other languages
 * (Python ctypes, .NET P/Invoke, ...). No C++ exception crosses it: a failure inside is
 * reported through the return value.
 *
 * A converter is used as in C++: v6_converter_init once, then the convert functions as often
 * as needed, from any number of threads at once; v6_converter_free releases it. */
#ifndef VELMO_VERSION6_VERSION6_H
#define VELMO_VERSION6_VERSION6_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#include "velmo/version6/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct v6_converter v6_converter;

/* A new converter that is not ready yet; null when out of memory. */
VELMO_VERSION6_API v6_converter* v6_converter_new(void);

/* Releases the converter; null is allowed. */
VELMO_VERSION6_API void v6_converter_free(v6_converter* c);

/* Seeds the tables from the code page and applies
 * <path>/FONTS/V6DataToWideChar_<language>.ASC. Both strings are UTF-8; null counts as empty.
 * Returns 1 when the converter is ready, 0 when it failed (see v6_converter_error) or when it
 * was already initialised. */
VELMO_VERSION6_API int v6_converter_init(v6_converter* c, const char* path_utf8, const char* language_utf8,
                                         int32_t codepage);

/* Why the last v6_converter_init failed, naming the file and line, in UTF-8; "" after a
 * successful one or before any. Valid until the next call on `c`. Never null. */
VELMO_VERSION6_API const char* v6_converter_error(const v6_converter* c);

/* Both convert `len` bytes at `src` (null counts as empty) and return the number of units the
 * full result needs: UTF-16 code units, or UTF-8 bytes. They write the result to `out` only
 * when it fits in `out_units` / `out_bytes`; call with 0 to ask for the size. Nothing is
 * terminated by a NUL. (size_t)-1 when the converter is null or not ready, or memory ran out;
 * for UTF-8 also when the result holds a lone surrogate (a mapping file may map a byte to one),
 * and `out`'s content is then unspecified. Any number of threads may convert on one ready
 * converter at once. */
VELMO_VERSION6_API size_t v6_converter_convert_utf16(const v6_converter* c, const uint8_t* src, size_t len,
                                                     char16_t* out, size_t out_units);
VELMO_VERSION6_API size_t v6_converter_convert_utf8(const v6_converter* c, const uint8_t* src, size_t len,
                                                    char* out, size_t out_bytes);

/* The way back: `len` UTF-16 code units at `src` (null counts as empty) to Version 6 bytes, one
 * byte per code unit. Returns the number of bytes the result needs, written to `out` only when
 * it fits; (size_t)-1 when the converter is null or not ready, or memory ran out. A code unit
 * that no byte converts back to becomes the code page's default character; `stats`, if not
 * null, is set to how many did and where the first was whenever the result is written. */
typedef struct v6_reverse_stats {
  size_t unrepresentable;       /* how many code units were unrepresentable */
  size_t first_unrepresentable; /* index of the first of them; meaningful when unrepresentable > 0 */
} v6_reverse_stats;

VELMO_VERSION6_API size_t v6_converter_convert_to_version6(const v6_converter* c, const char16_t* src, size_t len,
                                                           uint8_t* out, size_t out_bytes,
                                                           v6_reverse_stats* stats);

#ifdef __cplusplus
}
#endif

#endif /* VELMO_VERSION6_VERSION6_H */
