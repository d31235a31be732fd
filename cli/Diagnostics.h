#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace v6conv {

// A file name as every message prints it, escaped as `ls --quoting-style=escape` escapes it, so
// that a name holding a newline or a terminal escape can neither forge a line nor steer the
// terminal: a backslash becomes "\\", a control character (C0, DEL and, in UTF-8, C1) a C
// escape such as "\n" or "\t" or its bytes in octal ("\033"), and a byte that is not part of
// valid UTF-8 its octal value ("\377"). Printable text, spaces included, stays as it is.
std::string QuoteForMessage(std::string_view name);
std::string QuoteForMessage(const std::filesystem::path& name);
inline std::string QuoteForMessage(const std::string& name) { return QuoteForMessage(std::string_view(name)); }
inline std::string QuoteForMessage(const char* name) { return QuoteForMessage(std::string_view(name)); }

// "v6conv: error: <message>" on standard error. Control characters that reach a message
// without QuoteForMessage (inside a library's message, say) are escaped as it escapes them.

void PrintError(std::string_view message);
// "v6conv: <message>" and a hint at --help on standard error, for bad usage (exit status 2);
// control characters are escaped as in PrintError.
void PrintUsageError(std::string_view message);
// "v6conv: warning: <message>" on standard error, unless warnings are off.
void PrintWarning(std::string_view message);
// Prints "v6conv: error: <message>" and ends the process with exit status 1 at once, without
// allocating memory or unwinding: for a run that cannot go on, memory having run out.
[[noreturn]] void ExitWithError(std::string_view message) noexcept;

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

// Items as a sentence lists them: "a", "a and b", "a, b and c".
std::string ListInWords(const std::vector<std::string>& items);

}  // namespace v6conv
