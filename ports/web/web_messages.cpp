// The message queue: the browser's main thread posts what the page saw (a press, a key, a lost
// picture) and the program's UI thread, a worker of its own, takes it in its main loop. A lock
// and a condition variable join the two; the main thread holds the lock only to push.
#include "ports/web/web_messages.h"

#include <emscripten/emscripten.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct MessageQueue {
  std::mutex lock;                              // guards everything below
  std::condition_variable arrived;              // signalled for every message posted
  std::deque<WindowMessage> messages;           // in the order the page saw them
  bool quit_posted = false;                     // PostQuit was called, not yet handed out
  int quit_code = 0;                            // its code
  WindowProcedureFunction procedure = nullptr;  // from CreateMainWindow
};

MessageQueue queue;

}  // namespace

void PostWindowMessage(const WindowMessage& message) {
  {
    std::lock_guard<std::mutex> hold(queue.lock);
    queue.messages.push_back(message);
  }
  queue.arrived.notify_one();
}

void SetWindowProcedure(WindowProcedureFunction procedure) {
  std::lock_guard<std::mutex> hold(queue.lock);
  queue.procedure = procedure;
}

bool SendWindowMessage(const WindowMessage& message) {
  WindowProcedureFunction procedure;
  {
    std::lock_guard<std::mutex> hold(queue.lock);
    procedure = queue.procedure;
  }
  return procedure != nullptr && procedure(message);
}

PumpResult PumpMessage(int* quit_code) {
  WindowMessage message;
  {
    std::lock_guard<std::mutex> hold(queue.lock);
    if (queue.quit_posted) {
      queue.quit_posted = false;
      *quit_code = queue.quit_code;
      return PumpResult::kQuit;
    }
    if (queue.messages.empty()) return PumpResult::kEmpty;
    message = queue.messages.front();
    queue.messages.pop_front();
  }
  // Outside the lock: the procedure may run a dialog, during which the page goes on posting.
  SendWindowMessage(message);
  return PumpResult::kDispatched;
}

void PostQuit(int code) {
  {
    std::lock_guard<std::mutex> hold(queue.lock);
    queue.quit_posted = true;
    queue.quit_code = code;
  }
  queue.arrived.notify_one();
}

void WaitForMessage(std::uint32_t timeout_ms) {
  std::unique_lock<std::mutex> hold(queue.lock);
  queue.arrived.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                         [] { return queue.quit_posted || !queue.messages.empty(); });
}

std::uint32_t TickCount() {
  // The worker's own performance clock: milliseconds since it started, which is all a tick
  // count promises.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now()));
}

void SleepMilliseconds(std::uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// What the page calls, from the browser's main thread.
extern "C" {

EMSCRIPTEN_KEEPALIVE void WebPostKey(int key, int ctrl, int shift, int repeat) {
  WindowMessage message{WindowMessageKind::kKeyDown};
  message.key = {key, ctrl != 0, shift != 0, repeat != 0};
  PostWindowMessage(message);
}

EMSCRIPTEN_KEEPALIVE void WebPostPaint() { PostWindowMessage({WindowMessageKind::kPaint}); }

}  // extern "C"
