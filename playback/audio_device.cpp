/*
 * Copies bytes out of a looping buffer and turns elapsed microseconds into a byte count. Start and
 * pause both fold the time run so far into the stored position; a read adds what has passed since.
 * The clock must be reset first, as that sets its rate and frame size.
 */
#include "playback/audio_device.h"

#include <atomic>
#include <chrono>
#include <cstring>

namespace {

std::uint64_t SteadyMicroseconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

std::atomic<std::uint64_t (*)()> audio_clock{SteadyMicroseconds};

}  // namespace

void CopyRing(const AudioRing& ring, std::uint64_t position, std::uint8_t* out,
              std::size_t length) {
  std::size_t offset = static_cast<std::size_t>(position % ring.size);
  for (std::size_t done = 0; done < length;) {
    // Stops at the ring's end or the request's, whichever is nearer: size 100, position 250,
    // length 80 copies 50 bytes from offset 50, then 30 from 0.
    const std::size_t piece =
        ring.size - offset < length - done ? ring.size - offset : length - done;
    std::memcpy(out + done, ring.bytes + offset, piece);
    done += piece;
    offset = (offset + piece) % ring.size;
  }
}

std::uint64_t AudioClockMicroseconds() { return audio_clock.load(std::memory_order_acquire)(); }

void UseAudioClock(std::uint64_t (*clock)()) {
  audio_clock.store(clock != nullptr ? clock : SteadyMicroseconds, std::memory_order_release);
}

void ResetSilentClock(SilentClock* clock, const AudioFormat& format) {
  clock->frame_bytes = static_cast<std::uint32_t>(format.channels) * 2;
  clock->frames_per_second = static_cast<std::uint64_t>(format.frames_per_second);
  clock->position = 0;
  clock->since = 0;
  clock->running = false;
}

void StartSilentClock(SilentClock* clock, std::uint64_t from) {
  // Read before `since` moves, or a restart while running would lose the bytes already counted.
  const std::uint64_t now = SilentClockPosition(*clock);
  clock->position = from > now ? from : now;
  clock->since = AudioClockMicroseconds();
  clock->running = true;
}

void PauseSilentClock(SilentClock* clock) {
  // Must precede clearing `running`, which would make this return the old position.
  clock->position = SilentClockPosition(*clock);
  clock->running = false;
}

std::uint64_t SilentClockPosition(const SilentClock& clock) {
  if (!clock.running) return clock.position;
  const std::uint64_t elapsed = AudioClockMicroseconds() - clock.since;
  // Multiplying first keeps fractions of a second: 10000 µs at 44100 gives 441 frames.
  const std::uint64_t frames = elapsed * clock.frames_per_second / 1000000;
  return clock.position + frames * clock.frame_bytes;
}
