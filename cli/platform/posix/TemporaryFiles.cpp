#include "cli/platform/posix/TemporaryFiles.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace v6conv {
namespace {

// Every signal whose default action ends the process, apart from SIGKILL and SIGSTOP, which
// cannot be caught; the real-time signals (SIGRTMIN to SIGRTMAX) follow.
constexpr int kTerminatingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// Hands each handled signal to `take`.
template <typename Take>
void ForEachHandledSignal(Take take) {
  for (const int signalNumber : kTerminatingSignals) take(signalNumber);
#ifdef SIGRTMIN
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) take(signalNumber);
#endif
}

// One record. `busy` is a lock that a Change holds with the handled signals held on its thread,
// and that the handler takes for good; lock-free atomics are safe to use in a signal handler.
struct Slot {
  std::atomic<bool> taken{false};  // owned by a TemporaryFileRecord
  std::atomic_flag busy;
  char path[PATH_MAX] = {};  // empty: no file
};

// Untouched records cost no memory: their pages are never written.
Slot g_slots[kMostTemporaryFiles];

// Waits a little for a lock that another thread holds: a holder may wait on a slow file system
// (a stalled create) for long, and a waiter must not spin on a processor meanwhile.
void Pause() {
  const timespec pause{0, 1'000'000};  // nanosleep may be called in a signal handler
  nanosleep(&pause, nullptr);
}

void Lock(Slot& slot) {
  for (int tries = 0; slot.busy.test_and_set(std::memory_order_acquire); ++tries) {
    if (tries >= 100) Pause();
  }
}

void Unlock(Slot& slot) { slot.busy.clear(std::memory_order_release); }

// Takes the lock unless another holder keeps it for this many tries (about ten milliseconds).
void LockOrGiveUp(Slot& slot) {
  constexpr int kTries = 110;
  for (int tries = 0; tries < kTries && slot.busy.test_and_set(std::memory_order_acquire); ++tries) {
    if (tries >= 100) Pause();
  }
}

// Installed with SA_RESETHAND: the raised signal takes its default effect once the handler returns.
extern "C" void RemoveTemporaryFilesAndExit(int signalNumber) {
  for (Slot& slot : g_slots) {
    Lock(slot);  // never released: the process ends
    if (slot.path[0] != '\0') unlink(slot.path);
  }
  raise(signalNumber);
}

}  // namespace

void RemoveTemporaryFilesNow() noexcept {
  for (Slot& slot : g_slots) {
    LockOrGiveUp(slot);  // never released: the process ends
    if (slot.path[0] != '\0') unlink(slot.path);
  }
}

HandledSignalsHeld::HandledSignalsHeld() {
  sigset_t handled;
  sigemptyset(&handled);
  ForEachHandledSignal([&](int signalNumber) { sigaddset(&handled, signalNumber); });
  pthread_sigmask(SIG_BLOCK, &handled, &previous_);
}

HandledSignalsHeld::~HandledSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

TemporaryFileRecord::~TemporaryFileRecord() {
  if (slot_ < 0) return;
  {
    Change change(*this);
    change.Clear();
  }
  g_slots[slot_].taken.store(false, std::memory_order_release);
}

TemporaryFileRecord::Change::Change(TemporaryFileRecord& record) : record_(record) {
  for (int slot = 0; record_.slot_ < 0 && slot < static_cast<int>(kMostTemporaryFiles); ++slot) {
    if (!g_slots[slot].taken.exchange(true, std::memory_order_acquire)) record_.slot_ = slot;
  }
  if (Ok()) Lock(g_slots[record_.slot_]);
}

TemporaryFileRecord::Change::~Change() {
  if (Ok()) Unlock(g_slots[record_.slot_]);
}

bool TemporaryFileRecord::Change::Set(std::string_view path) {
  if (!Ok() || path.size() >= PATH_MAX) return false;
  Slot& slot = g_slots[record_.slot_];
  std::memcpy(slot.path, path.data(), path.size());
  slot.path[path.size()] = '\0';
  return true;
}

void TemporaryFileRecord::Change::Clear() {
  if (Ok()) g_slots[record_.slot_].path[0] = '\0';
}

void RemoveTemporaryFilesOnSignal() {
  struct sigaction removal {};
  removal.sa_handler = RemoveTemporaryFilesAndExit;
  sigemptyset(&removal.sa_mask);
  ForEachHandledSignal([&](int signalNumber) { sigaddset(&removal.sa_mask, signalNumber); });
  removal.sa_flags = SA_RESETHAND;
  ForEachHandledSignal([&](int signalNumber) {
    struct sigaction inherited {};
    if (sigaction(signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) return;
    sigaction(signalNumber, &removal, nullptr);
  });
}

}  // namespace v6conv
