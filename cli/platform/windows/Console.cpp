#include "cli/platform/Console.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <streambuf>

#include "cli/platform/windows/Win32.h"

#include <shellapi.h>  // after windows.h, which it needs

namespace v6conv {
namespace {

HANDLE HandleOf(StandardStream stream) {
  return GetStdHandle(stream == StandardStream::Input    ? STD_INPUT_HANDLE
                      : stream == StandardStream::Output ? STD_OUTPUT_HANDLE
                                                         : STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// Writes text to a console as characters (WriteConsoleW), whatever its code page: bytes of
// Unicode text are decoded, a sequence split between two writes is held back until it is
// complete, and what cannot be decoded shows as U+FFFD. Code page bytes go to the console as
// they are, to be shown in its own code page.
class ConsoleWriter {
 public:
  explicit ConsoleWriter(HANDLE console) : console_(console) {}

  void SetText(StandardOutputText text) {
    text_ = text;
    pending_.clear();
  }

  bool Write(std::string_view bytes) {
    if (text_ == StandardOutputText::CodePageBytes) return WriteBytes(bytes);
    pending_.append(bytes);
    const std::size_t complete = CompleteLength();
    std::wstring characters;
    if (text_ == StandardOutputText::Utf8) {
      characters = WideFromUtf8(std::string_view(pending_).substr(0, complete));
    } else {
      const bool bigEndian = text_ == StandardOutputText::Utf16BE;
      for (std::size_t i = 0; i < complete; i += 2) {
        const auto first = static_cast<unsigned char>(pending_[i]);
        const auto second = static_cast<unsigned char>(pending_[i + 1]);
        characters += static_cast<wchar_t>(bigEndian ? first << 8 | second : second << 8 | first);
      }
    }
    pending_.erase(0, complete);
    return WriteCharacters(characters);
  }

 private:
  // The length of pending_'s complete sequences: without an unfinished UTF-8 sequence at its
  // end, or the odd byte and a high surrogate of UTF-16.
  std::size_t CompleteLength() const {
    const std::size_t size = pending_.size();
    if (text_ != StandardOutputText::Utf8) {
      std::size_t complete = size - size % 2;
      if (complete >= 2) {
        const auto last = static_cast<unsigned char>(
            text_ == StandardOutputText::Utf16BE ? pending_[complete - 2] : pending_[complete - 1]);
        if ((last & 0xFC) == 0xD8) complete -= 2;  // a high surrogate waits for its low one
      }
      return complete;
    }
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
      const auto byte = static_cast<unsigned char>(pending_[size - back]);
      if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      return length > back ? size - back : size;
    }
    return size;
  }

  bool WriteCharacters(std::wstring_view characters) {
    constexpr std::size_t kPiece = 8192;  // older consoles refuse very long writes
    while (!characters.empty()) {
      DWORD written = 0;
      const auto length = static_cast<DWORD>(std::min(characters.size(), kPiece));
      if (!WriteConsoleW(console_, characters.data(), length, &written, nullptr) || written == 0) {
        errno = EIO;
        return false;
      }
      characters.remove_prefix(written);
    }
    return true;
  }

  bool WriteBytes(std::string_view bytes) {
    while (!bytes.empty()) {
      DWORD written = 0;
      if (!WriteFile(console_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0) {
        errno = EIO;
        return false;
      }
      bytes.remove_prefix(written);
    }
    return true;
  }

  HANDLE console_;
  StandardOutputText text_ = StandardOutputText::Utf8;
  std::string pending_;
};

// A stream buffer that hands what std::cout or std::cerr writes (UTF-8) to a console writer.
class ConsoleBuffer final : public std::streambuf {
 public:
  explicit ConsoleBuffer(ConsoleWriter& writer) : writer_(writer) { setp(buffer_, buffer_ + sizeof buffer_); }

 protected:
  int_type overflow(int_type character) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(character, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(character);
      pbump(1);
    }
    return traits_type::not_eof(character);
  }

  int sync() override {
    const bool written = writer_.Write(std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
    setp(buffer_, buffer_ + sizeof buffer_);
    return written ? 0 : -1;
  }

 private:
  ConsoleWriter& writer_;
  char buffer_[1024];
};

// The consoles on standard output and error; null for a file or pipe.
ConsoleWriter* g_standardOutputConsole = nullptr;
ConsoleWriter* g_standardErrorConsole = nullptr;

}  // namespace

std::vector<std::string> CommandLineArguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; wide != nullptr && i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return arguments;
}

void PrepareStandardStreams() {
  // Data goes through standard input and output byte for byte: no CR LF translation, and no
  // end of input at a Ctrl-Z byte. Messages on standard error keep text mode's CR LF.
  // A stream the process was started without has no descriptor (-2), which _setmode refuses.
  for (std::FILE* stream : {stdin, stdout}) {
    if (_fileno(stream) >= 0) _setmode(_fileno(stream), _O_BINARY);
  }

  // Consoles get characters. The buffers live as long as the process: the streams are used to
  // its end.
  const HANDLE output = HandleOf(StandardStream::Output);
  if (IsConsole(output)) {
    g_standardOutputConsole = new ConsoleWriter(output);
    std::cout.rdbuf(new ConsoleBuffer(*new ConsoleWriter(output)));  // text of its own: UTF-8
  }
  const HANDLE error = HandleOf(StandardStream::Error);
  if (IsConsole(error)) {
    // The progress line is redrawn with "\r" and the erase-line sequence.
    DWORD mode = 0;
    GetConsoleMode(error, &mode);
    SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    g_standardErrorConsole = new ConsoleWriter(error);
    std::cerr.rdbuf(new ConsoleBuffer(*g_standardErrorConsole));
  }
}

bool IsTerminal(StandardStream stream) { return IsConsole(HandleOf(stream)); }

std::size_t TerminalWidth() {
  CONSOLE_SCREEN_BUFFER_INFO information{};
  if (!GetConsoleScreenBufferInfo(HandleOf(StandardStream::Error), &information)) return 0;
  return static_cast<std::size_t>(information.srWindow.Right - information.srWindow.Left + 1);
}

void SetStandardOutputText(StandardOutputText text) {
  if (g_standardOutputConsole != nullptr) g_standardOutputConsole->SetText(text);
}

bool WriteStandardOutput(std::string_view bytes) {
  if (g_standardOutputConsole != nullptr) return g_standardOutputConsole->Write(bytes);
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

void WriteStandardError(std::string_view text) {
  if (g_standardErrorConsole != nullptr) {
    std::cerr.flush();
    g_standardErrorConsole->Write(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

bool WriteStandardErrorNow(std::string_view bytes) noexcept {
  const HANDLE error = HandleOf(StandardStream::Error);
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(error, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace v6conv
