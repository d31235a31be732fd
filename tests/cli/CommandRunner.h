#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CommandFixtures.h"

namespace v6conv::Testing {

// A user and group to run the command as, and the command that user can reach.
struct RunAs {
  uid_t user;
  gid_t group;
  std::filesystem::path program;
};

// How the command starts, beyond its arguments and working folder.
struct Launch {
  std::string input;                      // standard input
  std::filesystem::path inputFile;        // instead of `input`: this file on standard input
  bool inputClosed = false;               // standard input closed
  std::filesystem::path outputFile;       // instead of capturing standard output: this file (/dev/full)
  bool outputAppended = false;            // outputFile opened for appending, as '>>' opens it
  bool outputClosed = false;              // standard output closed
  bool errorOnTerminal = false;           // standard error a terminal, 120 columns wide; captured too
  std::vector<int> ignoredSignals;        // ignored from the start, as nohup leaves SIGHUP
  std::optional<RunAs> runAs;             // another user than the test's
  std::uint64_t addressSpaceBytes = 0;    // a cap on the command's address space; 0: none
  std::uint64_t fileSizeBytes = 0;        // a cap on the files it writes (SIGXFSZ beyond); 0: none
  std::uint64_t openFiles = 0;            // a cap on the files it may have open (ulimit -n); 0: none
  std::vector<std::string> wrapper;       // a program (absolute path) and options that start the
                                          // command, as strace does
};

// The built v6conv, started in `workingFolder` with `arguments`, and its standard output and
// error captured.
class RunningCommand {
 public:
  RunningCommand(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                 const std::string& input = {});
  RunningCommand(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                 const Launch& launch);
  ~RunningCommand();
  RunningCommand(const RunningCommand&) = delete;
  RunningCommand& operator=(const RunningCommand&) = delete;

  void Signal(int signalNumber) const;
  // Signals the command that the wrapper (Launch::wrapper) started, such as strace's tracee.
  void SignalWrapped(int signalNumber) const;
  CommandResult Wait();

 private:
  // The captured streams live outside the working folder, so that the command never sees them.
  Velmo::Version6::Testing::TempFolder streams_;
  pid_t process_ = -1;
  int terminal_ = -1;  // the terminal's controlling side, read for standard error
};

// A conversion of the FIFO "pipe", which it makes in `workingFolder`, to "a.out" with
// With's options, kept busy with its output file started until Release() ends its
// input. Throws when the command cannot be fed.
class HeldRun {
 public:
  HeldRun(const std::filesystem::path& workingFolder, const Launch& launch);
  ~HeldRun() { Release(); }
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;

  RunningCommand& Command() { return *command_; }
  // Ends the input: a command still running finishes.
  void Release();

 private:
  std::optional<RunningCommand> command_;
  int writer_ = -1;
};

// Runs v6conv to its end.
CommandResult RunV6conv(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                        const std::string& input = {});
CommandResult RunV6conv(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                        const Launch& launch);

// The user `nobody`, when it exists and may run the built command; otherwise why not.
std::optional<RunAs> Nobody(std::string& whyNot);

// Opens the FIFO at `path` for writing once a reader has opened it; -1 when none comes within
// ten seconds, so that a command that never reads does not hang the test.
int OpenFifoForWriting(const std::filesystem::path& path);

}  // namespace v6conv::Testing
