#include "ports/linux/linux_realtime.h"

#include <gio/gio.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// rtkit serves only a process whose real-time threads the kernel stops after a bounded run
// without sleeping, so that a runaway one cannot take a core: its own default limit.
constexpr rlim_t kRealtimeRunLimitUsec = 200000;

constexpr int kRtkitTimeoutMs = 250;

// Round robin, and not passed to a child the process starts.
bool AskKernel(pid_t thread, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return sched_setscheduler(thread, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
}

bool LimitRealtimeRun() {
  rlimit limit{};
  if (getrlimit(RLIMIT_RTTIME, &limit) != 0) return false;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= kRealtimeRunLimitUsec) return true;
  limit.rlim_cur = limit.rlim_max = kRealtimeRunLimitUsec;
  return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

bool AskRtkit(pid_t thread, int priority) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  bool granted = false;
  if (LimitRealtimeRun()) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
        "org.freedesktop.RealtimeKit1", "MakeThreadRealtime",
        g_variant_new("(tu)", static_cast<guint64>(thread), static_cast<guint32>(priority)),
        nullptr, G_DBUS_CALL_FLAGS_NONE, kRtkitTimeoutMs, nullptr, &error);
    granted = reply != nullptr;
    if (reply != nullptr) g_variant_unref(reply);
    g_clear_error(&error);
  }
  g_object_unref(bus);
  return granted;
}

}  // namespace

pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

bool MakeThreadRealtime(pid_t thread, int priority) {
  return AskKernel(thread, priority) || AskRtkit(thread, priority);
}
