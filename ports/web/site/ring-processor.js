// The audio device: plays the program's looping ring straight out of its shared memory and
// counts the bytes it has played, which is the position the feeder refills the ring by.
// Runs on the browser's audio thread: it allocates nothing while playing.
const kFrameBytes = 4;

class RingProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const {memory, shared, ring, bytes} = options.processorOptions;
    // The shared record: the byte count at 0, `run` at 8, `sounding` at 16 (see web_audio.cpp).
    this.position = new BigInt64Array(memory.buffer, shared, 1);
    this.flags = new Int32Array(memory.buffer, shared + 8, 3);
    this.ring = new Int16Array(memory.buffer, ring, bytes / 2);
    this.ringFrames = bytes / kFrameBytes;
  }

  process(inputs, outputs) {
    // Paused, or the context not yet back: silence, and the position holds.
    if (Atomics.load(this.flags, 0) === 0 || Atomics.load(this.flags, 2) === 0) return true;
    const left = outputs[0][0];
    const right = outputs[0][1];
    const frames = left.length;
    let frame = Number(Atomics.load(this.position, 0) / 4n) % this.ringFrames;
    for (let i = 0; i < frames; ++i) {
      left[i] = this.ring[2 * frame] / 32768;
      right[i] = this.ring[2 * frame + 1] / 32768;
      if (++frame === this.ringFrames) frame = 0;
    }
    Atomics.add(this.position, 0, BigInt(frames * kFrameBytes));
    return true;
  }
}

registerProcessor('plinkbox-ring', RingProcessor);
