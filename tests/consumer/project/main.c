/* Converts a fixed text through the C interface. Usage: consumer_c <Version 6 folder> */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <velmo/version6/version6.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  v6_converter* converter = v6_converter_new();
  if (converter == NULL) return 1;
  int ok = v6_converter_init(converter, argv[1], "de", 850);
  if (!ok) fprintf(stderr, "%s\n", v6_converter_error(converter));
  const uint8_t text[] = {'G', 'r', 0x81, 0xE1, 'e', ' ', 21}; /* 21: section sign by mapping */
  char utf8[32];
  const char* expected = "Gr\xC3\xBC\xC3\x9F" "e \xC2\xA7";
  const size_t size = ok ? v6_converter_convert_utf8(converter, text, sizeof text, utf8, sizeof utf8) : 0;
  ok = ok && size == strlen(expected) && memcmp(utf8, expected, size) == 0;
  if (ok) printf("%.*s\n", (int)size, utf8);
  v6_converter_free(converter);
  return ok ? 0 : 1;
}
