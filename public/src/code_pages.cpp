// The C interface of the code page names: the supported pages with their names, and the page a
// name gives.
#include <optional>
#include <string_view>

#include "codepage/CodePageNames.h"
#include "velmo/version6/CodePages.h"
#include "velmo/version6/version6.h"

int v6_code_page_at(size_t index, v6_code_page* page) {
  const auto pages = Velmo::Version6::SupportedCodePages();
  if (page == nullptr || index >= pages.size()) return 0;
  const Velmo::Version6::CodePageInfo& info = pages[index];
  // The descriptions are string literals of the generated tables, so they end in a NUL.
  *page = {info.number, Velmo::Version6::CodePageNames(info.number), info.name.data()};
  return 1;
}

int v6_code_page_from_name(const char* name, size_t length, int64_t* number) {
  const std::optional<std::int64_t> found =
      Velmo::Version6::CodePageFromName(name == nullptr ? std::string_view() : std::string_view(name, length));
  if (!found) return 0;
  if (number != nullptr) *number = *found;
  return 1;
}
