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

/* The same with NUL-terminated UTF-16 strings, taken as they are: a name holding a lone
 * surrogate is not re-encoded on the way (where the system's file names are UTF-16 it opens as
 * given; elsewhere such a name fails with V6_INIT_INVALID_ARGUMENT). */
VELMO_VERSION6_API int v6_converter_init_utf16(v6_converter* c, const char16_t* path, const char16_t* language,
                                               int32_t codepage);

/* Why the last init failed. This is the one list of the codes: the C++ InitError takes its values
 * from it, and the .NET and Python packages' tests check their copies against it. */
typedef enum v6_init_error {
  V6_INIT_OK = 0,                     /* succeeded, or no init yet */
  V6_INIT_ALREADY_INITIALIZED = 1,    /* the converter was already ready; it stays as it was */
  V6_INIT_INVALID_ARGUMENT = 2,       /* a string that is not valid UTF-8 / UTF-16 */
  V6_INIT_UNSUPPORTED_CODE_PAGE = 3,  /* not one of the supported single-byte code pages */
  V6_INIT_UNSAFE_LANGUAGE_CODE = 4,   /* holds '\', '/' or ':' */
  V6_INIT_FILE_NOT_FOUND = 5,
  V6_INIT_AMBIGUOUS_FILE_NAME = 6,    /* several names match when case is ignored */
  V6_INIT_NOT_A_REGULAR_FILE = 7,
  V6_INIT_CANNOT_OPEN = 8,
  V6_INIT_READ_FAILED = 9,
  V6_INIT_VALUE_OUT_OF_RANGE = 10,    /* a byte above 255 or a code unit above 65535 */
  V6_INIT_UNEXPECTED_FAILURE = 11     /* out of memory, or another failure inside the library */
} v6_init_error;

/* Why the last init failed, naming the file and line, in UTF-8; "" after a successful one or
 * before any. Valid until the next call on `c`. Never null. */
VELMO_VERSION6_API const char* v6_converter_error(const v6_converter* c);
/* The same as a code; V6_INIT_OK for a null converter. */
VELMO_VERSION6_API v6_init_error v6_converter_error_code(const v6_converter* c);
/* The mapping file the last failed init tried, as a path in UTF-8; "" when it did not get that
 * far, and after a successful init. Valid until the next call on `c`. Never null. */
VELMO_VERSION6_API const char* v6_converter_error_file(const v6_converter* c);
/* The mapping file line the last init failed on (V6_INIT_VALUE_OUT_OF_RANGE); 0 otherwise. */
VELMO_VERSION6_API uint64_t v6_converter_error_line(const v6_converter* c);

/* The mapping file lines the last successful init skipped: lines with text but no complete pair
 * of numbers (blank lines are not counted). A mapping file saved in another encoding, UTF-16
 * say, is read with every line skipped, so callers should look at these. Both are 0 when no
 * line was skipped, before any init, after a failed one and for a null converter. */
VELMO_VERSION6_API uint64_t v6_converter_skipped_line_count(const v6_converter* c);
/* The number (from 1) of the first skipped line; 0 when none was skipped. */
VELMO_VERSION6_API uint64_t v6_converter_first_skipped_line(const v6_converter* c);

/* Copies the 256 byte -> code unit entries that conversion uses into `table`. Returns 1, or 0
 * (writing nothing) when the converter is null or not ready. */
VELMO_VERSION6_API int v6_converter_table(const v6_converter* c, char16_t table[256]);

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

/* The result as Unicode code points, for languages whose strings hold code points (Python):
 * two bytes whose code units form a surrogate pair give one code point, as in the UTF-8 form,
 * and a lone surrogate stays a code point of its own. Returns how many code points the result
 * has and sets *max_code_point, when not null, to the largest of them (0 when there are none).
 * Writes them to `out`, `unit_size` bytes each (1, 2 or 4, in the machine's byte order), only
 * when their number is at most `out_units`, and never beyond it. Ask first with out_units 0:
 * when a code point does not fit in `unit_size` bytes, the result is (size_t)-1 and out's
 * content is unspecified; *max_code_point is then at least one that does not fit, not
 * necessarily the largest (a one-byte conversion with room for every byte stops early).
 * Callers that expect one byte per code point may thus ask with unit_size 1 and the largest
 * at once, which is one pass when it succeeds.
 * (size_t)-1 also when the converter is null or not ready, unit_size is not 1, 2 or 4, or
 * memory ran out. Any number of threads may convert on one ready converter at once. */
VELMO_VERSION6_API size_t v6_converter_convert_code_points(const v6_converter* c, const uint8_t* src, size_t len,
                                                           void* out, size_t out_units, size_t unit_size,
                                                           uint32_t* max_code_point);

/* Streams: text that arrives in pieces (a file read a block at a time, a pipe) converts piece by
 * piece to exactly what converting it whole gives. A piece's last byte whose code unit is a high
 * surrogate is held back in the stream's state until the next piece, whose first byte may give
 * the low half of its pair. The last piece is converted with `final` set (it may be empty): a
 * byte still held then converts as the whole conversion converts a lone high surrogate (UTF-16
 * and code points keep it; UTF-8 fails), and the state is empty again.
 * The state is the caller's: start each text with one set to zero (V6_STREAM_START), and copy it
 * to save a position. The three functions take and return what the whole conversions of the same
 * form take and return (null `src` counts as empty), for the piece's share of the result: the
 * byte held from before included, the one held now left out. So a piece of `len` bytes gives at
 * most len + 1 UTF-16 code units or code points, or 3 * (len + 1) UTF-8 bytes. The state moves
 * past the piece only when the result is written: `out` is not null and it fits. A size query
 * (null `out`), too little room and every failure leave it as it was, so that the same piece can
 * be converted again, in the same form or another. (size_t)-1 also for a null state. */
typedef struct v6_stream {
  uint8_t held_byte;  /* the byte held back, when holds_byte is not 0 */
  uint8_t holds_byte;
} v6_stream;

#define V6_STREAM_START {0, 0}

VELMO_VERSION6_API size_t v6_stream_convert_utf16(const v6_converter* c, v6_stream* stream, const uint8_t* src,
                                                  size_t len, int final, char16_t* out, size_t out_units);
VELMO_VERSION6_API size_t v6_stream_convert_utf8(const v6_converter* c, v6_stream* stream, const uint8_t* src,
                                                 size_t len, int final, char* out, size_t out_bytes);
VELMO_VERSION6_API size_t v6_stream_convert_code_points(const v6_converter* c, v6_stream* stream, const uint8_t* src,
                                                        size_t len, int final, void* out, size_t out_units,
                                                        size_t unit_size, uint32_t* max_code_point);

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

/* The way back for text whose code points all lie below 256 (Latin-1, as Python's one-byte
 * strings hold it): `len` code points at `src` (null counts as empty), one byte each, to Version 6
 * bytes. The same result, return value and `stats` as v6_converter_convert_to_version6 gives for
 * those code points as UTF-16 code units, found in one pass that looks up many at once where the
 * CPU allows. */
VELMO_VERSION6_API size_t v6_converter_convert_latin1_to_version6(const v6_converter* c, const uint8_t* src,
                                                                  size_t len, uint8_t* out, size_t out_bytes,
                                                                  v6_reverse_stats* stats);

/* Code page detection: which supported code page `len` bytes at `src` (null counts as empty) are
 * most likely written in, judged by how well each page's reading of them fits the letters and
 * letter pairs of the languages it can write (the C++ form is in Detection.h).
 * `code_pages` (`code_page_count` numbers) limits the pages to choose from; null or 0 for all.
 * `languages` limits the languages to expect, as ISO 639-1 codes separated by commas ("de,fr");
 * null or "" for all (v6_detection_languages lists them).
 * Writes up to `max_results` candidates, best first, to `results` and sets *result_count, when
 * not null, to how many there are (which may be more). Candidates come only with V6_DETECTED.
 * Any number of threads may detect at once. */
typedef enum v6_detection_outcome {
  V6_DETECTED = 0,                  /* candidates found */
  V6_DETECTION_NO_EVIDENCE = 1,     /* empty, or only bytes below 0x80, which ASCII-based pages read alike */
  V6_DETECTION_NOT_TEXT = 2,        /* every page reads more than 2 % of the bytes as control characters */
  V6_DETECTION_INVALID_ARGUMENT = -1, /* an unsupported code page, an unknown language, or null results with
                                         max_results > 0 */
  V6_DETECTION_OUT_OF_MEMORY = -2
} v6_detection_outcome;

typedef struct v6_detected_code_page {
  int32_t code_page;
  /* How likely reading the bytes with this page gives the text's own characters; pages that
   * read these bytes alike share it (850 and 858 for text without the euro sign or dotless i). */
  double confidence;
  char language[4]; /* the most likely language, ISO 639-1, NUL-terminated */
} v6_detected_code_page;

VELMO_VERSION6_API v6_detection_outcome v6_detect_code_page(const uint8_t* src, size_t len, const int32_t* code_pages,
                                                            size_t code_page_count, const char* languages,
                                                            v6_detected_code_page* results, size_t max_results,
                                                            size_t* result_count);

/* The languages detection knows, as ISO 639-1 codes separated by commas; a static string. */
VELMO_VERSION6_API const char* v6_detection_languages(void);

/* Code pages by name, as the v6conv command and the bindings take them. */
typedef struct v6_code_page {
  int32_t number;          /* e.g. 850 */
  const char* names;       /* in lower case, separated by commas, the usual one first: "cp850,ibm850" */
  const char* description; /* e.g. "OEM Multilingual Latin 1" */
} v6_code_page;

/* The supported code pages one by one, in ascending order of number: for `index` 0, 1, ...
 * sets *page (its strings are static) and returns 1; returns 0 past the last or for a null page. */
VELMO_VERSION6_API int v6_code_page_at(size_t index, v6_code_page* page);

/* The code page that `length` bytes of UTF-8 at `name` (null counts as empty) give: a number
 * ("850", "-1"), "cp" and a number ("CP850"), or one of the names v6_code_page_at lists, without
 * regard to ASCII case, '-', '_' and blanks ("ISO_8859-15"). Returns 1 and sets *number, when
 * not null; a number comes back as given, supported or not, so that the caller can name it when
 * v6_converter_init refuses it. Returns 0 when the text is none of these, or a number beyond
 * 64 bits. */
VELMO_VERSION6_API int v6_code_page_from_name(const char* name, size_t length, int64_t* number);

#ifdef __cplusplus
}
#endif

#endif /* VELMO_VERSION6_VERSION6_H */
