#pragma once

#include <signal.h>

#include <cstddef>
#include <string_view>

namespace v6conv {

// The most temporary files that can be recorded at once: one for each job in flight.
constexpr std::size_t kMostTemporaryFiles = 256;

// Holds the handled signals back in the calling thread while it lives, so that the handler
// never interrupts a change of a record on the same thread.
class HandledSignalsHeld {
 public:
  HandledSignalsHeld();
  ~HandledSignalsHeld();
  HandledSignalsHeld(const HandledSignalsHeld&) = delete;
  HandledSignalsHeld& operator=(const HandledSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Where one temporary file is recorded for the signal handler, which removes the files of every
// record: those of all the jobs in flight. A file is created, renamed or removed inside a Change,
// so that the handler sees it recorded exactly while it exists. Once the handler has begun, a
// Change waits for the end of the process, so that no file is made that it would miss. Nothing
// inside a Change may allocate: memory running out there would end the process while the file
// exists but is not recorded yet.
class TemporaryFileRecord {
 public:
  TemporaryFileRecord() = default;
  ~TemporaryFileRecord();
  TemporaryFileRecord(const TemporaryFileRecord&) = delete;
  TemporaryFileRecord& operator=(const TemporaryFileRecord&) = delete;

  class Change {
   public:
    // False from Ok() when all kMostTemporaryFiles records are taken.
    explicit Change(TemporaryFileRecord& record);
    ~Change();
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

    bool Ok() const { return record_.slot_ >= 0; }
    // Records `path` (false when it is longer than the system allows) or no file. Takes the
    // path's characters, so that recording it allocates nothing.
    bool Set(std::string_view path);
    void Clear();

   private:
    HandledSignalsHeld held_;
    TemporaryFileRecord& record_;
  };

 private:
  int slot_ = -1;
};

// Removes every recorded temporary file when a signal whose default action ends the process
// arrives (every one but SIGKILL and SIGSTOP, which cannot be caught: SIGHUP, SIGINT, SIGTERM,
// SIGXCPU, SIGUSR1, SIGALRM, the real-time signals, ...), then lets the signal take its usual
// effect. A signal that the process
// inherited as ignored (nohup, a background job of a script) stays ignored. Call once.
void RemoveTemporaryFilesOnSignal();

// Removes every recorded temporary file at once, for a process that ends without unwinding
// (memory ran out): neither allocates nor waits for long. A record that a Change holds is waited
// for a little and then removed as it stands, as the Change may be this thread's own.
void RemoveTemporaryFilesNow() noexcept;

}  // namespace v6conv
