/* Loads the .NET package's libversion6.so with dlopen, as the .NET runtime does, and converts a
 * Version 6 file with it through the C interface; the result must equal the expected UTF-8.
 *   load_test LIBRARY V6_FOLDER LANGUAGE CODE_PAGE INPUT EXPECTED_UTF8
 * Built against, and run on, an older system's glibc, whose version it prints. */
#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct v6_converter v6_converter;

static int fail(const char* what, const char* detail) {
  fprintf(stderr, "load_test: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
  return 1;
}

/* The whole file in a new buffer; null when it cannot be read. */
static unsigned char* read_file(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return NULL;
  unsigned char* data = NULL;
  long length = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
  if (length >= 0 && fseek(file, 0, SEEK_SET) == 0 && (data = malloc((size_t)length + 1)) != NULL &&
      fread(data, 1, (size_t)length, file) != (size_t)length) {
    free(data);
    data = NULL;
  }
  fclose(file);
  *size = (size_t)length;
  return data;
}

int main(int argc, char** argv) {
  if (argc != 7) return fail("usage: load_test LIBRARY V6_FOLDER LANGUAGE CODE_PAGE INPUT EXPECTED_UTF8", NULL);
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) return fail("dlopen failed", dlerror());

  v6_converter* (*converter_new)(void) = (v6_converter * (*)(void)) dlsym(library, "v6_converter_new");
  int (*init)(v6_converter*, const char*, const char*, int32_t) =
      (int (*)(v6_converter*, const char*, const char*, int32_t))dlsym(library, "v6_converter_init");
  const char* (*error)(const v6_converter*) = (const char* (*)(const v6_converter*))dlsym(library, "v6_converter_error");
  size_t (*convert_utf8)(const v6_converter*, const uint8_t*, size_t, char*, size_t) =
      (size_t(*)(const v6_converter*, const uint8_t*, size_t, char*, size_t))dlsym(library, "v6_converter_convert_utf8");
  void (*converter_free)(v6_converter*) = (void (*)(v6_converter*))dlsym(library, "v6_converter_free");
  if (!converter_new || !init || !error || !convert_utf8 || !converter_free) return fail("a function is missing", dlerror());

  size_t input_size, expected_size;
  unsigned char* input = read_file(argv[5], &input_size);
  unsigned char* expected = read_file(argv[6], &expected_size);
  if (input == NULL || expected == NULL) return fail("cannot read the input or the expected output", NULL);

  v6_converter* converter = converter_new();
  if (converter == NULL) return fail("v6_converter_new failed", NULL);
  if (!init(converter, argv[2], argv[3], (int32_t)atoi(argv[4]))) return fail("v6_converter_init failed", error(converter));
  size_t needed = convert_utf8(converter, input, input_size, NULL, 0);
  char* output = needed == (size_t)-1 ? NULL : malloc(needed + 1);
  if (output == NULL || convert_utf8(converter, input, input_size, output, needed) != needed) {
    return fail("v6_converter_convert_utf8 failed", NULL);
  }
  if (needed != expected_size || memcmp(output, expected, needed) != 0) {
    return fail("the converted text differs from", argv[6]);
  }
  converter_free(converter);
  printf("load_test: under glibc %s, %s converted %zu bytes to the expected %zu bytes of UTF-8\n",
         gnu_get_libc_version(), argv[1], input_size, needed);
  free(output);
  free(expected);
  free(input);
  return dlclose(library) == 0 ? 0 : fail("dlclose failed", dlerror());
}
