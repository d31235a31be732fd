#include "windows/WindowsCommandRunner.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <stdexcept>

namespace v6conv::Testing {
namespace {

using Velmo::Version6::Testing::TempFolder;
using Velmo::Version6::Testing::Utf8Path;

// Quoted so that CommandLineToArgvW gives it back: backslashes count only before a quote.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    quoted += c;
    backslashes = 0;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

HANDLE Inheritable(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open a stream file of the test");
  return handle;
}

}  // namespace

std::filesystem::path CommandPath() {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return std::filesystem::path(self).parent_path() / L"v6conv.exe";
}

std::wstring CommandLine(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (const std::wstring& argument : arguments) line += (line.empty() ? L"" : L" ") + Quoted(argument);
  return line;
}

namespace {

CommandResult Run(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                  const std::string& input, const std::filesystem::path& appendedOutput) {
  const TempFolder streams;
  const std::filesystem::path program = CommandPath();
  std::vector<std::wstring> wide{program.native()};
  for (const std::string& argument : arguments) wide.push_back(Utf8Path(argument).native());
  std::wstring line = CommandLine(wide);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Inheritable(streams.Write("stdin", input), GENERIC_READ, OPEN_EXISTING);
  startup.hStdOutput = appendedOutput.empty() ? Inheritable(streams.Path() / "stdout", GENERIC_WRITE, CREATE_ALWAYS)
                                              : Inheritable(appendedOutput, FILE_APPEND_DATA, OPEN_ALWAYS);
  startup.hStdError = Inheritable(streams.Path() / "stderr", GENERIC_WRITE, CREATE_ALWAYS);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      workingFolder.c_str(), &startup, &process);
  for (const HANDLE stream : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) CloseHandle(stream);
  if (!started) throw std::runtime_error("cannot start v6conv.exe");
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::string err = ReadWholeFile(streams.Path() / "stderr");
  std::erase(err, '\r');
  return {static_cast<int>(exitCode), appendedOutput.empty() ? ReadWholeFile(streams.Path() / "stdout") : "", err};
}

}  // namespace

CommandResult RunV6conv(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                        const std::string& input) {
  return Run(arguments, workingFolder, input, {});
}

CommandResult RunV6convAppendingTo(const std::filesystem::path& outputFile, const std::vector<std::string>& arguments,
                                   const std::filesystem::path& workingFolder) {
  return Run(arguments, workingFolder, {}, outputFile);
}

}  // namespace v6conv::Testing
