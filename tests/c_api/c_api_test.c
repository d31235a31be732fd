/* The C interface used from C: builds as C11 against <velmo/version6/version6.h> alone. */
#define _POSIX_C_SOURCE 200809L /* mkdir, getpid */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if defined(_WIN32)
#include <direct.h>
#include <process.h>
#define make_folder(path) _mkdir(path)
#define remove_folder(path) _rmdir(path)
#define process_id() _getpid()
#else
#include <sys/stat.h>
#include <unistd.h>
#define make_folder(path) mkdir(path, 0700)
#define remove_folder(path) rmdir(path)
#define process_id() getpid()
#endif

#include "velmo/version6/version6.h"

static int failures = 0;

#define CHECK(condition)                                            \
  do {                                                              \
    if (!(condition)) {                                             \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                   \
    }                                                               \
  } while (0)

/* A Version 6 folder in the temporary folder with FONTS/V6DataToWideChar_de.ASC. */
static int make_installation(char* folder, size_t size, char* mapping, size_t mapping_size) {
  const char* tmp = getenv("TMPDIR");
  if (tmp == NULL || tmp[0] == '\0') tmp = getenv("TEMP");
  if (tmp == NULL || tmp[0] == '\0') tmp = "/tmp";
  int attempt = 0;
  do {
    if (++attempt > 100) return 0;
    snprintf(folder, size, "%s/version6-c-%d-%d", tmp, (int)process_id(), attempt);
  } while (make_folder(folder) != 0);
  char fonts[4096];
  if (snprintf(fonts, sizeof fonts, "%s/FONTS", folder) >= (int)sizeof fonts || make_folder(fonts) != 0) return 0;
  if (snprintf(mapping, mapping_size, "%s/V6DataToWideChar_de.ASC", fonts) >= (int)mapping_size) return 0;
  FILE* file = fopen(mapping, "wb");
  if (file == NULL) return 0;
  fputs("21\t167\r\n213\t8364\r\n", file); /* section sign; euro sign */
  return fclose(file) == 0;
}

static void remove_installation(const char* folder, const char* mapping) {
  char fonts[4096];
  if (snprintf(fonts, sizeof fonts, "%s/FONTS", folder) >= (int)sizeof fonts) return;
  remove(mapping);
  remove_folder(fonts);
  remove_folder(folder);
}

int main(void) {
  char folder[4096];
  char mapping[4096];
  if (!make_installation(folder, sizeof folder, mapping, sizeof mapping)) {
    perror("cannot create the test installation");
    return 2;
  }

  v6_converter* c = v6_converter_new();
  CHECK(c != NULL);
  const uint8_t text[] = {'A', 21, 213};

  CHECK(v6_converter_convert_utf16(c, text, sizeof text, NULL, 0) == (size_t)-1); /* not ready */
  CHECK(v6_converter_init(c, folder, "xx", 850) == 0);
  CHECK(strstr(v6_converter_error(c), "V6DataToWideChar_xx.ASC") != NULL);
  CHECK(v6_converter_init(c, folder, "de", 850) == 1);
  CHECK(strcmp(v6_converter_error(c), "") == 0);

  char16_t units[3] = {0, 0, 0};
  CHECK(v6_converter_convert_utf16(c, text, sizeof text, NULL, 0) == 3);
  CHECK(v6_converter_convert_utf16(c, text, sizeof text, units, 3) == 3);
  CHECK(units[0] == 'A' && units[1] == 0x00A7 && units[2] == 0x20AC);

  char bytes[8];
  memset(bytes, '#', sizeof bytes);
  CHECK(v6_converter_convert_utf8(c, text, sizeof text, bytes, 5) == 6); /* too small: untouched */
  CHECK(bytes[0] == '#');
  CHECK(v6_converter_convert_utf8(c, text, sizeof text, bytes, sizeof bytes) == 6);
  CHECK(memcmp(bytes, "A\xC2\xA7\xE2\x82\xAC", 6) == 0);

  /* The same text as a stream of two pieces, its state on the caller's stack. */
  v6_stream stream = V6_STREAM_START;
  memset(bytes, '#', sizeof bytes);
  CHECK(v6_stream_convert_utf8(c, &stream, text, 1, 0, bytes, sizeof bytes) == 1);
  CHECK(v6_stream_convert_utf8(c, &stream, text + 1, 2, 1, bytes + 1, sizeof bytes - 1) == 5);
  CHECK(memcmp(bytes, "A\xC2\xA7\xE2\x82\xAC", 6) == 0);
  CHECK(stream.holds_byte == 0);

  const char16_t wide[] = {'A', 0x00A7, 0x20AC}; /* the euro sign has no byte in code page 850... */
  uint8_t back[3] = {0, 0, 0};
  v6_reverse_stats stats = {0, 0};
  CHECK(v6_converter_convert_to_version6(c, wide, 3, back, sizeof back, &stats) == 3);
  CHECK(back[0] == 'A' && back[1] == 21 && back[2] == 213); /* ...but the mapping file gives it 213 */
  CHECK(stats.unrepresentable == 0);

  v6_converter_free(c);
  v6_converter_free(NULL);
  remove_installation(folder, mapping);

  /* Code pages by name: the listing's struct as C lays it out, and a name read back. */
  v6_code_page page;
  size_t index = 0;
  int listed_850 = 0;
  while (v6_code_page_at(index, &page)) {
    if (page.number == 850) {
      listed_850 = strcmp(page.names, "cp850,ibm850") == 0 && strcmp(page.description, "OEM Multilingual Latin 1") == 0;
    }
    ++index;
  }
  CHECK(index > 0 && listed_850);
  int64_t number = 0;
  CHECK(v6_code_page_from_name("Windows_1252", 12, &number) == 1 && number == 1252);
  CHECK(v6_code_page_from_name("klingon", 7, &number) == 0);

  if (failures != 0) fprintf(stderr, "%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
