#include "CommandRunner.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace v6conv::Testing {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

RunningCommand::RunningCommand(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                               const std::string& input, const RunLimits& limits) {
  const auto inputPath = streams_.Write("stdin", input);
  const auto outPath = streams_.Path() / "stdout";
  const auto errPath = streams_.Path() / "stderr";

  std::string program = V6CONV_PATH;
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv{program.data()};
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  process_ = fork();
  if (process_ < 0) throw std::runtime_error("fork failed");
  if (process_ == 0) {
    const auto redirect = [](const std::filesystem::path& path, int flags, int target) {
      const int descriptor = open(path.c_str(), flags, 0644);
      if (descriptor < 0 || dup2(descriptor, target) < 0) _exit(126);
      close(descriptor);
    };
    redirect(inputPath, O_RDONLY, STDIN_FILENO);
    redirect(limits.discardOutput ? std::filesystem::path("/dev/null") : outPath, O_WRONLY | O_CREAT | O_TRUNC,
             STDOUT_FILENO);
    redirect(errPath, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
    if (chdir(workingFolder.c_str()) != 0) _exit(126);
    const rlimit cap{limits.addressSpaceBytes, limits.addressSpaceBytes};
    if (limits.addressSpaceBytes != 0 && setrlimit(RLIMIT_AS, &cap) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
}

void RunningCommand::Signal(int signalNumber) const { kill(process_, signalNumber); }

CommandResult RunningCommand::Wait() {
  int status = 0;
  if (waitpid(process_, &status, 0) != process_) throw std::runtime_error("waitpid failed");
  CommandResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(streams_.Path() / "stdout");
  result.err = ReadFile(streams_.Path() / "stderr");
  return result;
}

CommandResult RunV6conv(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                        const std::string& input, const RunLimits& limits) {
  return RunningCommand(arguments, workingFolder, input, limits).Wait();
}

}  // namespace v6conv::Testing
