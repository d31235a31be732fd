#include "cli/Diagnostics.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "cli/PathText.h"
#include "cli/TextEncoding.h"
#include "cli/platform/Console.h"

namespace v6conv {
namespace {

constexpr std::string_view kClearLine = "\r\033[K";

bool g_quiet = false;
bool g_statusLineShown = false;
// Jobs that run at once print through one lock, each line in one write, so that lines never mix.
std::mutex g_standardErrorLock;

// Writes `text` to standard error in one piece, after clearing any status line; a status line
// always starts by clearing its line.
void Write(std::string_view text, bool statusLine) {
  std::string piece;
  if (g_statusLineShown || statusLine) piece = kClearLine;
  piece += text;
  WriteStandardError(piece);
  g_statusLineShown = statusLine;
}

void PrintLine(std::string_view kind, std::string_view message) {
  std::string line = "v6conv: ";
  line.append(kind).append(message).append("\n");
  const std::lock_guard lock(g_standardErrorLock);
  Write(line, false);
}

void AppendOctal(unsigned char byte, std::string& out) {
  const char digits[] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                         static_cast<char>('0' + (byte & 7))};
  out.append(digits, sizeof digits);
}

// `text` with its control characters and invalid bytes escaped; backslashes too when asked.
std::string Escaped(std::string_view text, bool escapeBackslash) {
  static constexpr std::string_view kNamedEscapes = R"(\a\b\t\n\v\f\r)";  // characters 7 to 13
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\\' && escapeBackslash) {
      out += "\\\\";
      ++i;
    } else if (byte >= 7 && byte <= 13) {
      out += kNamedEscapes.substr(2 * (byte - 7), 2);
      ++i;
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendOctal(byte, out);
      ++i;
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
    } else {
      // A multi-byte character is kept when it is valid UTF-8 and not a C1 control (U+0080 to
      // U+009F, which some terminals obey as escapes); a C1 control shows its bytes in octal.
      const std::string_view sequence = text.substr(i, Utf8SequenceLength(byte));
      std::u16string decoded;
      if (!Velmo::Version6::AppendUtf8AsUtf16(sequence, decoded)) {
        AppendOctal(byte, out);  // not UTF-8: this byte alone, and the next ones on their own
        ++i;
        continue;
      }
      if (decoded[0] >= 0x80 && decoded[0] <= 0x9F) {
        for (const char c : sequence) AppendOctal(static_cast<unsigned char>(c), out);
      } else {
        out += sequence;
      }
      i += sequence.size();
    }
  }
  return out;
}

}  // namespace

std::string QuoteForMessage(std::string_view name) { return Escaped(name, true); }

std::string QuoteForMessage(const std::filesystem::path& name) { return Escaped(PathText(name), true); }

void PrintError(std::string_view message) { PrintLine("error: ", Escaped(message, false)); }

void PrintUsageError(std::string_view message) {
  PrintLine("", Escaped(message, false) + "\nRun 'v6conv --help' for more information.");
}

void PrintWarning(std::string_view message) {
  if (!g_quiet) PrintLine("warning: ", Escaped(message, false));
}

void ExitWithError(std::string_view message) noexcept {
  // Without the lock: memory may have run out while a job held it.
  constexpr std::string_view kPrefix = "v6conv: error: ";
  for (const std::string_view part : {g_statusLineShown ? kClearLine : std::string_view(), kPrefix, message,
                                      std::string_view("\n")}) {
    if (!part.empty() && !WriteStandardErrorNow(part)) break;
  }
  std::_Exit(1);
}

void SetQuiet(bool quiet) { g_quiet = quiet; }

void ShowStatusLine(std::string_view text) {
  const std::lock_guard lock(g_standardErrorLock);
  Write(text, true);
}

void ClearStatusLine() {
  const std::lock_guard lock(g_standardErrorLock);
  if (g_statusLineShown) Write({}, false);
}

std::string ErrnoText() { return std::strerror(errno); }

std::string CodePointName(char32_t codePoint) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
  return name;
}

std::string ByteName(unsigned byte) {
  char name[8];
  std::snprintf(name, sizeof name, "0x%02X", byte & 0xFF);
  return name;
}

std::string ListInWords(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    text += i == 0 ? "" : i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

}  // namespace v6conv
