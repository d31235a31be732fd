#pragma once

#include <cstdint>

// Conversions between UTF-16 and the bytes of a single-byte code page, with the calling
// contract of the Windows services of the same names:
// - a source count of -1 means "up to and including the first NUL"; other counts must be > 0;
// - an output count of 0 asks only for the size of the result;
// - the result is the number of units written (or needed), 0 on any failure: an unsupported
//   code page or flag, an invalid argument, or an output buffer that is too small.
namespace Velmo::Version6::CodePage {

// The only flag WideCharToMultiByte accepts: never substitute a look-alike character; a code
// unit the page cannot represent exactly becomes the default character.
inline constexpr std::uint32_t WC_NO_BEST_FIT_CHARS = 0x400;

// defaultChar: the byte for unrepresentable code units, or null for the code page's own.
// usedDefaultChar: if not null, set to whether any code unit was unrepresentable.
int WideCharToMultiByte(std::int32_t codePage, std::uint32_t flags, const char16_t* wideCharStr,
                        int wideCharCount, char* multiByteStr, int multiByteCount,
                        const char* defaultChar, bool* usedDefaultChar) noexcept;

// flags must be 0. Every byte of a supported page converts.
int MultiByteToWideChar(std::int32_t codePage, std::uint32_t flags, const char* multiByteStr,
                        int multiByteCount, char16_t* wideCharStr, int wideCharCount) noexcept;

}  // namespace Velmo::Version6::CodePage
