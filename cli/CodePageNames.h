#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/version6/CodePages.h"

namespace v6conv {

// The usual names of a supported code page, e.g. "cp850" and "ibm850" for 850, or
// "windows-1252", "iso-8859-15", "koi8-r". Lower case; the bare number is not included.
std::vector<std::string> CodePageNames(const Velmo::Version6::CodePageInfo& codePage);

// A code page given as a number ("850") or one of its names, without regard to case, '-', '_'
// or blanks ("CP850", "ISO_8859-15"). A number is returned even when it is not supported (the
// converter then says so); nullopt when the text is neither a number nor a known name.
std::optional<std::int32_t> ParseCodePage(std::string_view text);

}  // namespace v6conv
