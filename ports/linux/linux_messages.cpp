// The message queue is GLib's main context: one dispatched source is one message.
#include "ports/linux/linux_messages.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <vector>

#include "platform/platform.h"
#include "ports/linux/linux_dialogs.h"
#include "ports/linux/linux_window.h"

namespace {

struct LinuxMessages {
  bool quit_posted = false;  // PostQuit was called and PumpMessage has not yet handed it out
  int quit_code = 0;
  std::vector<GPollFD> poll_fds = std::vector<GPollFD>(8);  // grown to what the context asks
};

LinuxMessages messages;

// Runs from the main loop (or a dialog's), as any message does: GLib's signal source only notes
// the signal in the handler, so closing the window here is safe. Before the window exists there
// is nothing to close and the quit ends start-up's first pump instead.
gboolean OnTerminationSignal(gpointer) {
  if (MainGtkWindow() != nullptr) {
    CloseMainWindowAfterDialogs();
  } else {
    PostQuit(0);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void WatchTerminationSignals() {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(signal, OnTerminationSignal, nullptr);
  }
}

PumpResult PumpMessage(int* quit_code) {
  if (messages.quit_posted) {
    messages.quit_posted = false;
    *quit_code = messages.quit_code;
    return PumpResult::kQuit;
  }
  // One pass that dispatches what is ready and tells whether anything was: asking first with
  // g_main_context_pending would make the same pass twice for every message.
  return g_main_context_iteration(nullptr, FALSE) ? PumpResult::kDispatched : PumpResult::kEmpty;
}

void PostQuit(int code) {
  messages.quit_posted = true;
  messages.quit_code = code;
}

// One pass of the main context up to its poll, as g_main_context_pending makes, but one that may
// block: nothing is dispatched, so the message stays for PumpMessage to take.
void WaitForMessage(std::uint32_t timeout_ms) {
  if (messages.quit_posted) return;
  GMainContext* context = g_main_context_default();
  if (!g_main_context_acquire(context)) return;
  std::vector<GPollFD>& fds = messages.poll_fds;
  gint priority = 0;
  g_main_context_prepare(context, &priority);
  gint source_timeout = -1;
  gint count;
  while ((count = g_main_context_query(context, priority, &source_timeout, fds.data(),
                                       static_cast<gint>(fds.size()))) >
         static_cast<gint>(fds.size())) {
    fds.resize(static_cast<std::size_t>(count));
  }
  const gint limit = timeout_ms > G_MAXINT ? G_MAXINT : static_cast<gint>(timeout_ms);
  const gint timeout = source_timeout >= 0 && source_timeout < limit ? source_timeout : limit;
  g_main_context_get_poll_func(context)(fds.data(), static_cast<guint>(count), timeout);
  g_main_context_check(context, priority, fds.data(), count);
  g_main_context_release(context);
}

std::uint32_t TickCount() { return static_cast<std::uint32_t>(g_get_monotonic_time() / 1000); }

void SleepMilliseconds(std::uint32_t ms) { g_usleep(static_cast<gulong>(ms) * 1000); }
