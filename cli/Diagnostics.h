#pragma once

#include <string>
#include <string_view>

namespace v6conv {

// "v6conv: error: <message>" on standard error.
void PrintError(std::string_view message);
// "v6conv: warning: <message>" on standard error, unless warnings are off.
void PrintWarning(std::string_view message);
// Turns warnings off (-q); errors are always printed.
void SetQuiet(bool quiet);

// A line on standard error that the next one replaces, such as progress; errors and warnings
// clear it before they are printed.
void ShowStatusLine(std::string_view text);
void ClearStatusLine();

// The message for the current errno, e.g. "No such file or directory".
std::string ErrnoText();

// "U+00A7" for a code unit or code point.
std::string CodePointName(char32_t codePoint);

// "0x3F" for a byte.
std::string ByteName(unsigned byte);

}  // namespace v6conv
