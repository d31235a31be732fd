#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The names the supported code pages go by besides their numbers ("cp850", "ibm850",
// "windows-1252", "koi8-r", ...): the one list that the C interface serves to the command and
// the bindings.
namespace Velmo::Version6 {

// The names of supported code page `number`, in lower case, separated by commas, the usual
// name first ("cp850,ibm850"); null when the page is not supported.
const char* CodePageNames(std::int32_t number) noexcept;

// The code page `text` gives: a number ("850", "-1"), "cp" and a number ("CP850"), or one of
// the names above, compared without regard to ASCII case, '-', '_' and blanks ("ISO_8859-15").
// A number comes back as given, supported or not, so that the caller can name it when the
// converter refuses it; nullopt when the text is none of these, or a number beyond 64 bits.
std::optional<std::int64_t> CodePageFromName(std::string_view text) noexcept;

}  // namespace Velmo::Version6
