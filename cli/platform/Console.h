#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace v6conv {

enum class StandardStream { Input, Output, Error };

// What the bytes written to standard output are, so that a console can show them as characters.
enum class StandardOutputText { Utf8, Utf16LE, Utf16BE, CodePageBytes };

// The command line as UTF-8: `argv` on POSIX, the UTF-16 command line on Windows.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Readies the standard streams before anything is read or written. POSIX: a stream that the
// command was started with closed gets /dev/null (opened the wrong way round), so that no file
// the command opens takes its number and receives what was meant for the stream, and reading or
// writing the stream fails as it would have. Windows: standard input and output carry bytes
// unchanged (binary mode), and text written to a console is written as characters.
void PrepareStandardStreams();

// True when the stream is a terminal (a console on Windows).
bool IsTerminal(StandardStream stream);

// The width of the terminal on standard error in characters; 0 when unknown.
std::size_t TerminalWidth();

// Says what the bytes that follow on standard output are (UTF-8 until said otherwise). A console
// shows Unicode text as its characters; a file or pipe gets the bytes unchanged.
void SetStandardOutputText(StandardOutputText text);

// Writes bytes to standard output. False, with errno set, when they cannot be written.
bool WriteStandardOutput(std::string_view bytes);

// Writes UTF-8 text to standard error and flushes it: unchanged to a file or pipe, as
// characters to a Windows console.
void WriteStandardError(std::string_view text);

// Writes bytes to standard error at once, past any buffer, without allocating or taking a lock:
// for a process that ends right after. False when they cannot be written.
bool WriteStandardErrorNow(std::string_view bytes) noexcept;

}  // namespace v6conv
