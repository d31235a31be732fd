#include "CommandRunner.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace v6conv::Testing {

RunningCommand::RunningCommand(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                               const std::string& input)
    : RunningCommand(arguments, workingFolder, Launch{.input = input}) {}

RunningCommand::RunningCommand(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                               const Launch& launch) {
  const auto inputPath = launch.inputFile.empty() ? streams_.Write("stdin", launch.input) : launch.inputFile;
  const auto outPath = launch.outputFile.empty() ? streams_.Path() / "stdout" : launch.outputFile;
  const auto errPath = streams_.Path() / "stderr";

  std::string program = launch.runAs ? launch.runAs->program.string() : std::string(V6CONV_PATH);
  std::vector<std::string> copies = launch.wrapper;  // then the command and its arguments
  copies.push_back(program);
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::string terminalName;
  if (launch.errorOnTerminal) {
    terminal_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0) throw std::runtime_error("no terminal");
    terminalName = ptsname(terminal_);
  }

  process_ = fork();
  if (process_ < 0) throw std::runtime_error("fork failed");
  if (process_ == 0) {
    const auto redirect = [](const std::filesystem::path& path, int flags, int target) {
      const int descriptor = open(path.c_str(), flags, 0644);
      if (descriptor < 0 || dup2(descriptor, target) < 0) _exit(126);
      close(descriptor);
    };
    redirect(inputPath, O_RDONLY, STDIN_FILENO);
    redirect(outPath, O_WRONLY | O_CREAT | (launch.outputAppended ? O_APPEND : O_TRUNC), STDOUT_FILENO);
    if (launch.errorOnTerminal) {
      redirect(terminalName, O_RDWR | O_NOCTTY, STDERR_FILENO);
      termios mode {};
      tcgetattr(STDERR_FILENO, &mode);
      cfmakeraw(&mode);  // the bytes as written, without "\n" becoming "\r\n"
      tcsetattr(STDERR_FILENO, TCSANOW, &mode);
      const winsize size{.ws_row = 24, .ws_col = 120, .ws_xpixel = 0, .ws_ypixel = 0};
      ioctl(STDERR_FILENO, TIOCSWINSZ, &size);
      close(terminal_);
    } else {
      redirect(errPath, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
    }
    if (launch.inputClosed) close(STDIN_FILENO);
    if (launch.outputClosed) close(STDOUT_FILENO);
    for (const int signalNumber : launch.ignoredSignals) std::signal(signalNumber, SIG_IGN);
    if (chdir(workingFolder.c_str()) != 0) _exit(126);
    const rlimit cap{launch.addressSpaceBytes, launch.addressSpaceBytes};
    if (launch.addressSpaceBytes != 0 && setrlimit(RLIMIT_AS, &cap) != 0) _exit(126);
    const rlimit fileCap{launch.fileSizeBytes, launch.fileSizeBytes};
    if (launch.fileSizeBytes != 0 && setrlimit(RLIMIT_FSIZE, &fileCap) != 0) _exit(126);
    const rlimit openFilesCap{launch.openFiles, launch.openFiles};
    if (launch.openFiles != 0 && setrlimit(RLIMIT_NOFILE, &openFilesCap) != 0) _exit(126);
    if (launch.runAs &&
        (setgroups(0, nullptr) != 0 || setgid(launch.runAs->group) != 0 || setuid(launch.runAs->user) != 0)) {
      _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
}

RunningCommand::~RunningCommand() {
  if (terminal_ >= 0) close(terminal_);
}

void RunningCommand::Signal(int signalNumber) const { kill(process_, signalNumber); }

void RunningCommand::SignalWrapped(int signalNumber) const {
  const std::string children = ReadWholeFile("/proc/" + std::to_string(process_) + "/task/" +
                                             std::to_string(process_) + "/children");
  if (children.empty()) throw std::runtime_error("the wrapper has started no command");
  kill(static_cast<pid_t>(std::stol(children)), signalNumber);
}

CommandResult RunningCommand::Wait() {
  CommandResult result;
  if (terminal_ >= 0) {
    // Read until the command's side closes, so that a full terminal buffer never stalls it.
    char buffer[4096];
    for (ssize_t read = 0; (read = ::read(terminal_, buffer, sizeof buffer)) > 0;) result.err.append(buffer, read);
  }
  int status = 0;
  rusage usage {};
  if (wait4(process_, &status, 0, &usage) != process_) throw std::runtime_error("waitpid failed");
  result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadWholeFile(streams_.Path() / "stdout");
  if (terminal_ < 0) result.err = ReadWholeFile(streams_.Path() / "stderr");
  return result;
}

CommandResult RunV6conv(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                        const std::string& input) {
  return RunningCommand(arguments, workingFolder, input).Wait();
}

CommandResult RunV6conv(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                        const Launch& launch) {
  return RunningCommand(arguments, workingFolder, launch).Wait();
}

int OpenFifoForWriting(const std::filesystem::path& path) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // Without a reader, a non-blocking open fails at once (ENXIO) instead of waiting.
    const int descriptor = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (descriptor >= 0) {
      fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
      return descriptor;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

HeldRun::HeldRun(const std::filesystem::path& workingFolder, const Launch& launch) {
  const std::filesystem::path pipe = workingFolder / "pipe";
  if (mkfifo(pipe.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  command_.emplace(With({"pipe", "-o", "a.out"}), workingFolder, launch);
  writer_ = OpenFifoForWriting(pipe);
  const auto size = static_cast<ssize_t>(kSampleText.size());
  if (writer_ < 0 || write(writer_, kSampleText.data(), kSampleText.size()) != size) {
    throw std::runtime_error("cannot feed the command");
  }
  // The temporary file exists once the command has started its output.
  for (int attempt = 0; attempt < 500 && TemporaryFiles(workingFolder).empty(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void HeldRun::Release() {
  if (writer_ >= 0) close(writer_);
  writer_ = -1;
}

namespace {

// Whether `user` can run `program` (`--version`, libraries loaded): tried in a child that
// becomes that user.
bool MayRun(const RunAs& user, const std::filesystem::path& program) {
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0) _exit(126);
    if (setgroups(0, nullptr) != 0 || setgid(user.group) != 0 || setuid(user.user) != 0) _exit(126);
    execl(program.c_str(), program.c_str(), "--version", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A copy of the built command in a folder every user can reach, for a build tree that lies in a
// private folder (a checkout under mktemp -d, say); made once, removed when the tests end.
std::filesystem::path ReachableCopyOfCommand() {
  static const Velmo::Version6::Testing::TempFolder folder;
  static const std::filesystem::path copy = [] {
    const std::filesystem::path program = folder.Path() / "v6conv";
    std::error_code error;
    std::filesystem::copy_file(V6CONV_PATH, program, error);
    if (error || chmod(folder.Path().c_str(), 0755) != 0) return std::filesystem::path();
    return program;
  }();
  return copy;
}

}  // namespace

std::optional<RunAs> Nobody(std::string& whyNot) {
  const passwd* entry = getpwnam("nobody");
  if (entry == nullptr) {
    whyNot = "there is no user 'nobody'";
    return std::nullopt;
  }
  RunAs nobody{entry->pw_uid, entry->pw_gid, V6CONV_PATH};
  if (geteuid() != 0) {
    whyNot = "the tests run as a user who cannot become another one";
    return std::nullopt;
  }
  if (MayRun(nobody, nobody.program)) return nobody;
  nobody.program = ReachableCopyOfCommand();
  if (!nobody.program.empty() && MayRun(nobody, nobody.program)) return nobody;
  // A shared build's command may still not find its library, which lies in the build tree.
  whyNot = "the user 'nobody' cannot run " + std::string(V6CONV_PATH) + " nor a copy of it";
  return std::nullopt;
}

}  // namespace v6conv::Testing
