#pragma once

#include <chrono>

enum class Flock { Locked, TimedOut, Unsupported };

// An exclusive flock() of file, waited for in the kernel until deadline. The kernel's queue gives
// each waiting copy its turn as soon as the one before lets go, which no poll does: a copy that
// saves again at once would take the lock back before a polling one looked. A lock not had at
// once is waited for by a thread of its own on a second descriptor of the same open file, so that
// the caller can give up at the deadline; a thread left waiting then takes its turn when it comes
// and lets go at once (the caller having closed the file), and ends. TimedOut: the deadline
// passed, or no thread could wait. Unsupported: the file system has no such lock.
//
// A caller that gives up closes file: the thread left waiting would otherwise take the lock for it.
Flock FlockUntil(int file, std::chrono::steady_clock::time_point deadline);
