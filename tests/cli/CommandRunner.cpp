#include "CommandRunner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "TestSupport.h"

namespace v6conv::Testing {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

CommandResult RunV6conv(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                        const std::string& input) {
  // The captured streams live outside the working folder, so that the command never sees them.
  const Velmo::Version6::Testing::TempFolder streams;
  const auto inputPath = streams.Write("stdin", input);
  const auto outPath = streams.Path() / "stdout";
  const auto errPath = streams.Path() / "stderr";

  std::vector<char*> argv;
  std::string program = V6CONV_PATH;
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const auto redirect = [](const std::filesystem::path& path, int flags, int target) {
      const int descriptor = open(path.c_str(), flags, 0644);
      if (descriptor < 0 || dup2(descriptor, target) < 0) _exit(126);
      close(descriptor);
    };
    redirect(inputPath, O_RDONLY, STDIN_FILENO);
    redirect(outPath, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
    redirect(errPath, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
    if (chdir(workingFolder.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid failed");

  CommandResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

}  // namespace v6conv::Testing
