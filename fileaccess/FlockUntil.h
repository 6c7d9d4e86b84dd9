#pragma once

#include <chrono>

enum class Flock { Locked, TimedOut, Unsupported };

// An exclusive flock() of file, waited for in the kernel until deadline. The kernel's queue gives
// each waiting copy its turn as soon as the one before lets go, which no poll does: a copy that
// saves again at once would take the lock back before a polling one looked. To give up at the
// deadline, the wait is woken every 20 ms by a timer of this thread's own whose signal
// (SIGRTMIN, installed once for the process without SA_RESTART, its handler doing nothing) makes
// flock() return EINTR. Unsupported: the file system has no such lock.
Flock FlockUntil(int file, std::chrono::steady_clock::time_point deadline);
