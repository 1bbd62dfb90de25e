// Real-time scheduling for the threads that feed the sound device, got the way sound servers and
// their clients get it: from the kernel where the process may ask (RLIMIT_RTPRIO, or root), else
// from rtkit on the system bus, else not at all, and the thread runs as any other.
#pragma once

#include <sys/types.h>

// The priorities asked for: below the sound server's own threads (PulseAudio takes 5, PipeWire
// more), so that a client never holds up the server it feeds. The thread that answers the
// server's requests comes before the feeder, which has three blocks of the ring in hand.
constexpr int kDeviceThreadPriority = 3;
constexpr int kFeederThreadPriority = 2;

// The kernel's id of the calling thread.
pid_t CurrentThreadId();

// Asks round-robin real-time scheduling at `priority` for `thread`, a thread of this process.
// It may wait for rtkit's answer (a quarter of a second at most), so it is called where a
// wait does no harm: as a thread starts, or while the device is opened. False when refused.
bool MakeThreadRealtime(pid_t thread, int priority);
