// Keeps one audio stream open while the program runs: the device replays the OutputRing, and
// the feeder thread refills each block just after the device has left it. When nothing has
// sounded for a whole pass the device is paused, where it can be, until the next Start.
#pragma once

#include <cstdint>

// Opens the output on the best device that answers, hands it the ring and starts the feeder
// thread. False when no device is reached: the stream then runs on the silent device, and each
// Start looks for one as the output's rules allow (playback/audio_output.h).
bool OpenOutputStream();

// Stops and joins the feeder thread, then closes the device. Does nothing when no stream is
// open; a later OpenOutputStream starts afresh (UI thread).
void CloseOutputStream();

// Whether the sound of Start number `starts` (StartCount just after it) has been heard to its
// end: the feeder has seen that Start, fed the sound and then a whole pass of silence, and the
// device has played the pass before it, so whatever a device or sound server still holds is
// silence. Any thread.
bool PlayedOut(std::uint64_t starts);

// Whether the feeder knows the device's pace: it has measured how fast the device takes the
// ring, or put it to sleep (a sleeping device is woken with a sound's first blocks already in
// front of it). Until then a device faster than real time (one writing into a file) can pass
// blocks before they are filled. Any thread.
bool OutputStreamSettled();

// The refill rule, apart from the thread so it can be checked at any position. `position` is
// the count of bytes played. Returns the block the device has just finished (the one before
// the block it plays now), or -1 when that is `last_block`, already refilled this pass.
int FeederTarget(std::uint64_t position, int last_block);

// How fast the device takes the ring, as a multiple of real time, from the `bytes` it took in
// `seconds`; never below 1. Not every device plays in real time: one that writes into a file
// takes its data several times faster, and the feeder must poll that much more often.
double DeviceSpeed(std::uint64_t bytes, double seconds);

// How long the feeder may sleep at `position`: no longer than a device running at `speed`
// times real time takes to reach the next block, and at least 1 ms so a position that moves in
// steps never makes it spin. On a real-time device that is one wake-up a block, not one a
// millisecond.
std::uint32_t FeederSleep(std::uint64_t position, double speed);
