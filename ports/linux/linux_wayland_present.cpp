// A desynchronised subsurface over the main window's GTK surface, fed from two shared-memory
// buffers that are made once and reused: an idle frame copies only the block it changed into
// the buffer the compositor has let go, and says which block to look at again. GTK's surface
// keeps its picture underneath, and its paints go on as before.
#include "ports/linux/linux_wayland_present.h"

#include <gdk/gdkwayland.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A block of the window [left, right) x [top, bottom), in device pixels; empty when
// right <= left.
struct Box {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

Box Join(const Box& a, const Box& b) {
  if (a.right <= a.left) return b;
  if (b.right <= b.left) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

struct Buffer {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;  // premultiplied ARGB, the frame's device pixels
  bool held = false;                // attached, and not yet released by the compositor
  Box stale;                        // what changed since this buffer was last filled
};

// A run of pixels [left, right) inside the window's shape, on one row.
struct Span {
  int left = 0;
  int right = 0;
};

struct WaylandPresent {
  bool running = false;                   // the surface is up and frames go to it
  GtkWidget* widget = nullptr;            // the main window
  cairo_surface_t* frame = nullptr;       // the window's stored frame, RGB24, device pixels
  std::vector<std::vector<Span>> inside;  // per row, what the shape keeps; the rest is clear
  int width = 0, height = 0;              // the frame's size, in device pixels
  wl_shm* shm = nullptr;                  // our binding of the compositor's globals
  wl_subcompositor* subcompositor = nullptr;
  wl_surface* surface = nullptr;  // ours, over GTK's
  wl_subsurface* subsurface = nullptr;
  int scale = 1;           // device pixels per window pixel
  void* memory = nullptr;  // both buffers' pixels, one mapping
  std::size_t memory_size = 0;
  Buffer buffers[2];
  Box pending;  // what changed since the last commit, to be damaged by the next
};

WaylandPresent present;

void OnRegistryGlobal(void*, wl_registry* registry, std::uint32_t name, const char* interface,
                      std::uint32_t) {
  if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    present.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0) {
    present.subcompositor = static_cast<wl_subcompositor*>(
        wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
  }
}

void OnRegistryGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {OnRegistryGlobal, OnRegistryGlobalRemove};

// GDK binds neither global for us to share, so they are bound here, on a queue of our own so
// that the round trip dispatches none of GDK's events; the objects then move to the default
// queue, which GDK's main-loop source dispatches, so their buffers' releases arrive there.
bool BindGlobals(wl_display* display) {
  wl_event_queue* queue = wl_display_create_queue(display);
  if (queue == nullptr) return false;
  wl_registry* registry = wl_display_get_registry(display);
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(registry), queue);
  wl_registry_add_listener(registry, &kRegistryListener, nullptr);
  const bool answered = wl_display_roundtrip_queue(display, queue) >= 0;
  wl_registry_destroy(registry);
  if (present.shm != nullptr) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(present.shm), nullptr);
  if (present.subcompositor != nullptr) {
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(present.subcompositor), nullptr);
  }
  wl_event_queue_destroy(queue);
  return answered && present.shm != nullptr && present.subcompositor != nullptr;
}

void ReadShape(const cairo_region_t* shape) {
  present.inside.assign(static_cast<std::size_t>(present.height), {});
  if (shape == nullptr) {
    for (auto& row : present.inside) row.push_back({0, present.width});
    return;
  }
  for (int i = 0; i < cairo_region_num_rectangles(shape); ++i) {
    cairo_rectangle_int_t box;
    cairo_region_get_rectangle(shape, i, &box);
    const int left = std::max(box.x, 0), right = std::min(box.x + box.width, present.width);
    if (right <= left) continue;
    for (int y = std::max(box.y, 0); y < std::min(box.y + box.height, present.height); ++y) {
      present.inside[static_cast<std::size_t>(y)].push_back({left, right});
    }
  }
}

void Commit();

// Changes that found both buffers held go out as soon as one comes back.
void OnBufferRelease(void* data, wl_buffer*) {
  static_cast<Buffer*>(data)->held = false;
  if (present.pending.right > present.pending.left) Commit();
}

const wl_buffer_listener kBufferListener = {OnBufferRelease};

void FreeBuffers() {
  for (Buffer& buffer : present.buffers) {
    if (buffer.buffer != nullptr) wl_buffer_destroy(buffer.buffer);
    buffer = Buffer{};
  }
  if (present.memory != nullptr) munmap(present.memory, present.memory_size);
  present.memory = nullptr;
  present.memory_size = 0;
}

// Both buffers in one file mapped once: nothing is made or mapped again.
bool MakeBuffers() {
  const int width = present.width, height = present.height;
  const int stride = width * 4;
  const std::size_t one = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  const std::size_t size = one * 2;
  const int fd = memfd_create("plinkbox-frame", MFD_CLOEXEC);
  if (fd < 0) return false;
  void* memory = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(size)) == 0) {
    memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (memory == MAP_FAILED) {
    close(fd);
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(present.shm, fd, static_cast<std::int32_t>(size));
  close(fd);
  present.memory = memory;
  present.memory_size = size;
  for (int i = 0; i < 2; ++i) {
    Buffer& buffer = present.buffers[i];
    buffer.buffer = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(one) * i, width,
                                              height, stride, WL_SHM_FORMAT_ARGB8888);
    wl_buffer_add_listener(buffer.buffer, &kBufferListener, &buffer);
    buffer.pixels = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(memory) + one * i);
    buffer.stale = {0, 0, present.width, present.height};
  }
  wl_shm_pool_destroy(pool);
  return true;
}

// Four pixels at a time where the compiler can: an idle frame sets the alpha of some 50 000.
typedef std::uint32_t FourPixels __attribute__((vector_size(16)));

void CopyOpaque(const std::uint32_t* from, std::uint32_t* to, int count) {
  const FourPixels opaque = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    FourPixels four;
    std::memcpy(&four, from + i, sizeof(four));
    four |= opaque;
    std::memcpy(to + i, &four, sizeof(four));
  }
  for (; i < count; ++i) to[i] = from[i] | 0xFF000000u;
}

// Columns [left, right) of one row of the stored frame: opaque inside the shape, clear
// outside it.
void FillRow(const std::uint32_t* from, std::uint32_t* to, const std::vector<Span>& inside,
             int left, int right) {
  int x = left;
  for (const Span& span : inside) {
    const int start = std::max(span.left, left), end = std::min(span.right, right);
    if (end <= start) continue;
    std::fill(to + x, to + start, 0u);
    CopyOpaque(from + start, to + start, end - start);
    x = end;
  }
  std::fill(to + x, to + right, 0u);
}

// `box` of the stored frame into `buffer`.
void FillBox(Buffer& buffer, const Box& box) {
  cairo_surface_flush(present.frame);
  const unsigned char* source = cairo_image_surface_get_data(present.frame);
  const int source_stride = cairo_image_surface_get_stride(present.frame);
  const auto width = static_cast<std::size_t>(present.width);
  const int left = std::max(box.left, 0), right = std::min(box.right, present.width);
  if (right <= left) return;
  for (int y = std::max(box.top, 0); y < std::min(box.bottom, present.height); ++y) {
    const auto* from = reinterpret_cast<const std::uint32_t*>(source + y * source_stride);
    std::uint32_t* to = buffer.pixels + static_cast<std::size_t>(y) * width;
    FillRow(from, to, present.inside[static_cast<std::size_t>(y)], left, right);
  }
}

// Damage is given in the surface's own units, window pixels: the device box, widened to
// whole ones.
void Damage(const Box& box) {
  const int scale = present.scale;
  const int left = box.left / scale, top = box.top / scale;
  const int right = (box.right + scale - 1) / scale, bottom = (box.bottom + scale - 1) / scale;
  wl_surface_damage(present.surface, left, top, right - left, bottom - top);
}

// Commits what changed since the last commit, at once: the frames come at the main loop's own
// pace, slower than any screen's, so neither a frame callback nor GTK's frame clock is waited
// for. A tick of the clock ran GTK's whole frame cycle for each of our frames: the idle window
// measured 0.62 % of a core so, 0.47 % committing here.
void Commit() {
  if (!present.running) return;
  if (present.pending.right <= present.pending.left) return;
  Buffer* free = nullptr;
  for (Buffer& buffer : present.buffers) {
    if (!buffer.held) free = &buffer;
  }
  if (free == nullptr) return;
  FillBox(*free, free->stale);
  free->stale = {};
  free->held = true;
  wl_surface_attach(present.surface, free->buffer, 0, 0);
  Damage(present.pending);
  wl_surface_commit(present.surface);
  present.pending = {};
  // GDK flushes only when its own source next runs; a frame is complete now.
  wl_display_flush(gdk_wayland_display_get_wl_display(gtk_widget_get_display(present.widget)));
}

}  // namespace

bool StartWaylandPresent(GtkWidget* widget, cairo_surface_t* frame, int scale,
                         const cairo_region_t* shape) {
  if (present.running) return true;
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (!GDK_IS_WAYLAND_DISPLAY(display) || gdk_window == nullptr) return false;
  wl_surface* parent = gdk_wayland_window_get_wl_surface(gdk_window);
  wl_compositor* compositor = gdk_wayland_display_get_wl_compositor(display);
  if (parent == nullptr || compositor == nullptr) return false;
  if (!BindGlobals(gdk_wayland_display_get_wl_display(display))) {
    StopWaylandPresent();
    return false;
  }
  present.widget = widget;
  present.frame = frame;
  present.width = cairo_image_surface_get_width(frame);
  present.height = cairo_image_surface_get_height(frame);
  present.scale = scale;
  ReadShape(shape);
  if (!MakeBuffers()) {
    StopWaylandPresent();
    return false;
  }
  present.surface = wl_compositor_create_surface(compositor);
  present.subsurface =
      wl_subcompositor_get_subsurface(present.subcompositor, present.surface, parent);
  // Clicks and keys belong to GTK's surface underneath, whose input shape is the window's.
  wl_region* no_input = wl_compositor_create_region(compositor);
  wl_surface_set_input_region(present.surface, no_input);
  wl_region_destroy(no_input);
  // Inside the shape nothing shows through: the compositor need not draw GTK's surface there
  // nor blend ours over it. The region is in window pixels: those wholly inside.
  wl_region* opaque = wl_compositor_create_region(compositor);
  if (shape == nullptr) wl_region_add(opaque, 0, 0, present.width / scale, present.height / scale);
  for (int i = 0; shape != nullptr && i < cairo_region_num_rectangles(shape); ++i) {
    cairo_rectangle_int_t box;
    cairo_region_get_rectangle(shape, i, &box);
    const int left = (box.x + scale - 1) / scale, top = (box.y + scale - 1) / scale;
    const int right = (box.x + box.width) / scale, bottom = (box.y + box.height) / scale;
    if (right > left && bottom > top) wl_region_add(opaque, left, top, right - left, bottom - top);
  }
  wl_surface_set_opaque_region(present.surface, opaque);
  wl_region_destroy(opaque);
  // Its frames are shown as they come, not held until GTK's surface next commits.
  wl_subsurface_set_desync(present.subsurface);
  wl_surface_set_buffer_scale(present.surface, scale);
  present.running = true;
  PresentWaylandArea(GdkRectangle{0, 0, present.width, present.height});
  return true;
}

void PresentWaylandArea(const GdkRectangle& area) {
  if (!present.running || area.width <= 0 || area.height <= 0) return;
  const Box box = {area.x, area.y, area.x + area.width, area.y + area.height};
  present.pending = Join(present.pending, box);
  for (Buffer& buffer : present.buffers) buffer.stale = Join(buffer.stale, box);
  Commit();
}

namespace {

// One output as the compositor describes it: its current mode, in device pixels, and scale.
struct OutputFacts {
  int width = 0, height = 0;
  int scale = 1;
};

void OnOutputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                      std::int32_t, const char*, const char*, std::int32_t) {}

void OnOutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                  std::int32_t height, std::int32_t) {
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  static_cast<OutputFacts*>(data)->width = width;
  static_cast<OutputFacts*>(data)->height = height;
}

void OnOutputDone(void*, wl_output*) {}

void OnOutputScale(void* data, wl_output*, std::int32_t scale) {
  static_cast<OutputFacts*>(data)->scale = scale;
}

void OnOutputText(void*, wl_output*, const char*) {}

// Bound at version 2, so the name and description (version 4) never come.
const wl_output_listener kOutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone,
                                            OnOutputScale,    OnOutputText, OnOutputText};

struct OutputProbe {
  wl_event_queue* queue = nullptr;
  std::vector<wl_output*> outputs;
  std::vector<OutputFacts> facts;  // reserved ahead: the listeners hold pointers into it
};

void OnProbeGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                   std::uint32_t version) {
  auto* probe = static_cast<OutputProbe*>(data);
  if (std::strcmp(interface, wl_output_interface.name) != 0 || version < 2) return;
  if (probe->outputs.size() == probe->facts.capacity()) return;
  auto* output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
  probe->facts.emplace_back();
  wl_output_add_listener(output, &kOutputListener, &probe->facts.back());
  probe->outputs.push_back(output);
}

const wl_registry_listener kProbeListener = {OnProbeGlobal, OnRegistryGlobalRemove};

}  // namespace

int WaylandMonitorPixelsPerPoint(GdkMonitor* monitor) {
  GdkDisplay* display = gdk_monitor_get_display(monitor);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  if (!GDK_IS_WAYLAND_DISPLAY(display) || scale <= 1) return 1;
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  // The outputs are bound anew, on a queue of our own, so GDK's events wait meanwhile.
  wl_display* wayland = gdk_wayland_display_get_wl_display(display);
  OutputProbe probe;
  probe.facts.reserve(16);
  probe.queue = wl_display_create_queue(wayland);
  if (probe.queue == nullptr) return 1;
  wl_registry* registry = wl_display_get_registry(wayland);
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(registry), probe.queue);
  wl_registry_add_listener(registry, &kProbeListener, &probe);
  // One round for the globals, one for what each output then says.
  const bool answered = wl_display_roundtrip_queue(wayland, probe.queue) >= 0 &&
                        wl_display_roundtrip_queue(wayland, probe.queue) >= 0;
  int divisor = 1;
  for (std::size_t i = 0; answered && i < probe.facts.size(); ++i) {
    const OutputFacts& facts = probe.facts[i];
    if (facts.scale == scale && facts.width == geometry.width && facts.height == geometry.height) {
      divisor = scale;
    }
  }
  for (wl_output* output : probe.outputs) wl_output_destroy(output);
  wl_registry_destroy(registry);
  wl_event_queue_destroy(probe.queue);
  return divisor;
}

void AnnounceOwnDecorations(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window != nullptr && GDK_IS_WAYLAND_WINDOW(window)) gdk_wayland_window_announce_csd(window);
}

void StopWaylandPresent() {
  if (present.subsurface != nullptr) wl_subsurface_destroy(present.subsurface);
  if (present.surface != nullptr) wl_surface_destroy(present.surface);
  FreeBuffers();
  if (present.subcompositor != nullptr) wl_subcompositor_destroy(present.subcompositor);
  if (present.shm != nullptr) wl_shm_destroy(present.shm);
  present = WaylandPresent{};
}
