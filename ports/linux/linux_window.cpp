// The main window on GTK 3: an undecorated toplevel cut to the television's shape, painted from
// one stored frame.
#include "ports/linux/linux_window.h"

#include <fcntl.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "ports/linux/linux_accessible.h"
#include "ports/linux/linux_clipboard.h"
#include "ports/linux/linux_icons.h"
#include "ports/linux/linux_keys.h"
#include "ports/linux/linux_theme.h"
#include "ports/linux/linux_wayland_present.h"
#include "ports/linux/linux_x11_present.h"
#include "ports/posix/posix_shape_mask.h"

namespace {

// How our own frames reach the screen. Chosen once, at the first frame after GTK's first paint
// of the window: frames put straight on the window before it showed black where the corners
// should be see-through (measured with no window manager), and the Wayland surface of our own
// is taken in by the compositor only with a commit of GTK's.
enum class Presenter {
  kUnchosen,  // GTK has not painted the window yet: frames go through its frame clock
  kGtk,       // through GTK's frame clock (queue the area, paint it in the draw handler)
  kX11,       // straight onto the X11 window (linux_x11_present.h)
  kWayland,   // onto a Wayland surface of our own over GTK's (linux_wayland_present.h)
};

struct LinuxWindow {
  GtkWidget* widget = nullptr;  // the toplevel; nullptr once destroyed
  WindowProcedureFunction procedure = nullptr;
  std::vector<WindowTooltip> tooltips;     // from the settings, each text one of tooltip_texts
  std::vector<std::string> tooltip_texts;  // the tooltips' own copies of their texts
  int clicked_tip = -1;                 // the control clicked last, while the pointer stays on it
  int width = 0, height = 0;            // the fixed client size, in GTK's logical pixels,
                                        // which are the program's window pixels
  int scale = 1;                        // device pixels per window pixel, GDK's scale factor
  cairo_surface_t* frame = nullptr;     // the latest presented frame, RGB24, device pixels
  std::vector<WindowPoint> polygon;     // the outline's figures, in window pixels, to make
  std::vector<WindowEllipse> ellipses;  // it again at another scale
  WindowShapeTest inside = nullptr;     // nullptr: no outline, all of the window
  cairo_region_t* shape = nullptr;      // the outline in window pixels; nullptr: all of it
  cairo_region_t* device_shape = nullptr;  // the same in device pixels
  cairo_surface_t* outline = nullptr;      // the same as an A8 mask, for painting its outside
  bool clear_outside = false;              // the outline is not cut by the system: paint the
                                           // outside transparent through an RGBA visual
  bool in_draw = false;                    // a draw signal is calling the window procedure
  bool drawn = false;                      // GTK has painted the window once since it was shown
  Presenter presenter = Presenter::kUnchosen;
  GdkRectangle queued = {0, 0, 0, 0};     // what our own frames asked GTK to redraw
  GdkRectangle draw_clip = {0, 0, 0, 0};  // what the draw signal under way repaints
  guint press_button = 0;                 // the press a window move starts from
  int press_root_x = 0, press_root_y = 0;
  guint32 press_time = 0;
  std::vector<guint16> held_keys;  // hardware codes of the keys down, to tell repeats apart
};

LinuxWindow window;

void Send(WindowMessageKind kind, WindowPoint position = {}) {
  if (window.procedure != nullptr) window.procedure({kind, position});
}

GdkRectangle Union(const GdkRectangle& a, const GdkRectangle& b) {
  if (a.width == 0 || a.height == 0) return b;
  if (b.width == 0 || b.height == 0) return a;
  GdkRectangle both;
  gdk_rectangle_union(&a, &b, &both);
  return both;
}

bool Contains(const GdkRectangle& outer, const GdkRectangle& inner) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// Asks GTK to repaint `area` at its next frame-clock tick: only a paint made from the frame
// clock is committed to the screen on Wayland.
void QueueArea(const GdkRectangle& area) {
  if (window.widget == nullptr || area.width <= 0 || area.height <= 0) return;
  window.queued = Union(window.queued, area);
  gtk_widget_queue_draw_area(window.widget, area.x, area.y, area.width, area.height);
}

// The frame is in device pixels and says so (its device scale), so cairo puts it on the
// window pixel for pixel; only a window whose scale has just changed, before its new frame,
// would be stretched, and then without a blur.
void PaintFrame(cairo_t* cr) {
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, window.frame, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  if (window.clear_outside && window.outline != nullptr) {
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_mask_surface(cr, window.outline, 0, 0);
  } else {
    cairo_paint(cr);
  }
}

// What the first frame need not wait for, in the first idle moment after it: the window's
// icons and the desktop's theme, each of which holds the loop up for a good part of a start.
gboolean AfterFirstFrame(gpointer) {
  // The frame is sent before they do.
  gdk_display_flush(gdk_display_get_default());
  SetWindowIcons();
  LoadDesktopTheme();
  return G_SOURCE_REMOVE;
}

// A draw signal that goes beyond what our own frames queued is the system asking for the
// picture, as a paint message is. One that does not is our frame arriving through the frame
// clock: sending it on as a paint would make a new frame, queue it, and so on for ever.
gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer) {
  GdkRectangle clip = {0, 0, 0, 0};
  const bool clipped = gdk_cairo_get_clip_rectangle(cr, &clip);
  if (!clipped) clip = GdkRectangle{0, 0, window.width, window.height};
  const bool ours = window.queued.width > 0 && Contains(window.queued, clip);
  window.queued = GdkRectangle{0, 0, 0, 0};
  if (!ours) {
    window.in_draw = true;
    window.draw_clip = clip;
    Send(WindowMessageKind::kPaint);
    window.in_draw = false;
  }
  PaintFrame(cr);
  if (!window.drawn) g_idle_add_full(G_PRIORITY_LOW, AfterFirstFrame, nullptr, nullptr);
  window.drawn = true;
  return TRUE;
}

// The control under a point of the window, by its tooltip's area; -1 for none.
int TipAt(int x, int y) {
  for (std::size_t i = 0; i < window.tooltips.size(); ++i) {
    const WindowTooltip& tip = window.tooltips[i];
    if (x >= tip.left && x < tip.right && y >= tip.top && y < tip.bottom) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer) {
  // Each press of a double click has already come as its own GDK_BUTTON_PRESS.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  window.press_button = event->button;
  window.press_root_x = static_cast<int>(event->x_root);
  window.press_root_y = static_cast<int>(event->y_root);
  window.press_time = event->time;
  window.clicked_tip = TipAt(static_cast<int>(event->x), static_cast<int>(event->y));
  // GTK reports logical pixels at every scale factor, which are window pixels.
  Send(WindowMessageKind::kLeftButtonDown,
       {static_cast<int>(event->x), static_cast<int>(event->y)});
  return TRUE;
}

// GDK 3 has no repeat flag: a repeat is a press of a key that is already down. The X server's
// repeats come without releases between them (GDK asks for detectable auto-repeat), and GDK's
// Wayland backend makes its repeats the same way.
gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer) {
  // Alt and the logo keys mean the system's own keys, such as Alt+F4: left to it.
  if ((event->state & (GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK)) != 0) return FALSE;
  std::vector<guint16>& held = window.held_keys;
  const bool repeat = std::find(held.begin(), held.end(), event->hardware_keycode) != held.end();
  if (!repeat) held.push_back(event->hardware_keycode);
  WindowMessage message = {WindowMessageKind::kKeyDown};
  message.key.key = PortableKey(event);
  message.key.ctrl = (event->state & GDK_CONTROL_MASK) != 0;
  message.key.shift = (event->state & GDK_SHIFT_MASK) != 0;
  message.key.repeat = repeat;
  return window.procedure != nullptr && window.procedure(message) ? TRUE : FALSE;
}

gboolean OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer) {
  std::vector<guint16>& held = window.held_keys;
  held.erase(std::remove(held.begin(), held.end(), event->hardware_keycode), held.end());
  return FALSE;
}

// The releases of keys held while the window loses the keyboard (to the save dialog, say) go
// elsewhere: without forgetting them, their next presses would pass for repeats.
gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer) {
  window.held_keys.clear();
  return FALSE;
}

// A modal dialog's grab takes the keys too, even where no window manager moves the focus.
void OnGrabNotify(GtkWidget*, gboolean, gpointer) { window.held_keys.clear(); }

// Each control's tooltip names its key; the tip area makes GTK ask again when the pointer moves
// on to another control. A control just clicked has been found: its tip stays away until the
// pointer leaves it, rather than coming back after every click of a pointer that trembles.
gboolean OnQueryTooltip(GtkWidget*, gint x, gint y, gboolean keyboard_mode, GtkTooltip* tooltip,
                        gpointer) {
  if (keyboard_mode) return FALSE;
  const int index = TipAt(x, y);
  if (index != window.clicked_tip) window.clicked_tip = -1;
  if (index < 0 || index == window.clicked_tip) return FALSE;
  const WindowTooltip& tip = window.tooltips[static_cast<std::size_t>(index)];
  const GdkRectangle tip_area = {tip.left, tip.top, tip.right - tip.left, tip.bottom - tip.top};
  gtk_tooltip_set_text(tooltip, tip.text);
  gtk_tooltip_set_tip_area(tooltip, &tip_area);
  return TRUE;
}

gboolean OnLeave(GtkWidget*, GdkEventCrossing*, gpointer) {
  window.clicked_tip = -1;
  return FALSE;
}

// After GTK's own realize, which announces server-side decorations on Wayland.
void OnRealize(GtkWidget* widget, gpointer) { AnnounceOwnDecorations(widget); }

void OnDestroy(GtkWidget*, gpointer) {
  StopX11Present();
  StopWaylandPresent();
  window.presenter = Presenter::kGtk;  // which, without a widget, shows nothing
  window.widget = nullptr;
  Send(WindowMessageKind::kDestroy);
}

void DropLogMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// The program says in one line of its own why it cannot open its window, so GTK's complaints
// about the display are silenced while it starts, and so are Xlib's, which it writes straight
// to standard error ("Authorization required, ..."). Later warnings are left alone.
bool StartGtkQuietly() {
  const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE);
  const guint gtk = g_log_set_handler("Gtk", levels, DropLogMessage, nullptr);
  const guint gdk = g_log_set_handler("Gdk", levels, DropLogMessage, nullptr);
  std::fflush(stderr);
  const int kept = dup(STDERR_FILENO);
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (kept >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
  const bool started = gtk_init_check(nullptr, nullptr);
  std::fflush(stderr);
  if (kept >= 0) {
    dup2(kept, STDERR_FILENO);
    close(kept);
  }
  if (nowhere >= 0) close(nowhere);
  g_log_remove_handler("Gdk", gdk);
  g_log_remove_handler("Gtk", gtk);
  return started;
}

const char* DisplayVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// One line on standard error naming the display that could not be opened, for the launcher's
// log or the terminal: the program has no window to say it in.
void SayDisplayCannotBeOpened() {
  const char* x11 = DisplayVariable("DISPLAY");
  const char* wayland = DisplayVariable("WAYLAND_DISPLAY");
  if (x11 == nullptr && wayland == nullptr) {
    std::fprintf(stderr,
                 "plinkbox: cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set\n");
  } else if (x11 != nullptr && wayland != nullptr) {
    std::fprintf(stderr, "plinkbox: cannot open display \"%s\" or \"%s\"\n", wayland, x11);
  } else {
    std::fprintf(stderr, "plinkbox: cannot open display \"%s\"\n", x11 != nullptr ? x11 : wayland);
  }
}

// X11 cuts the window to its shape itself, to the pixel; elsewhere (Wayland) the shape cuts
// only input, and the outside must be painted transparent into a window that has an alpha
// channel. So must it on XWayland, which hands the compositor the whole rectangle of a shaped
// window, black outside the shape (seen on sway).
void ChooseVisual(GtkWidget* widget) {
  GdkScreen* screen = gtk_widget_get_screen(widget);
  GdkDisplay* display = gdk_screen_get_display(screen);
  if (GDK_IS_X11_DISPLAY(display) && !IsXwayland(display)) return;
  GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
  if (rgba == nullptr) return;
  gtk_widget_set_visual(widget, rgba);
  window.clear_outside = true;
}

// The part of `box` that lies on both `frame` and the window, in device pixels.
GdkRectangle Clip(const Surface& frame, const FrameBox& box) {
  const int left = std::max(box.x, 0), top = std::max(box.y, 0);
  const int right = std::min({box.x + box.width, frame.width, window.width * window.scale});
  const int bottom = std::min({box.y + box.height, frame.height, window.height * window.scale});
  if (right <= left || bottom <= top) return {0, 0, 0, 0};
  return {left, top, right - left, bottom - top};
}

// The window pixels a block of device pixels touches.
GdkRectangle InWindowPixels(const GdkRectangle& device) {
  const int scale = window.scale;
  const int left = device.x / scale, top = device.y / scale;
  const int right = (device.x + device.width + scale - 1) / scale;
  const int bottom = (device.y + device.height + scale - 1) / scale;
  return {left, top, right - left, bottom - top};
}

// The window's frame at its scale, black until the first is presented.
bool MakeFrame() {
  if (window.frame != nullptr) cairo_surface_destroy(window.frame);
  window.frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, window.width * window.scale,
                                            window.height * window.scale);
  if (cairo_surface_status(window.frame) != CAIRO_STATUS_SUCCESS) return false;
  cairo_surface_set_device_scale(window.frame, window.scale, window.scale);
  return true;
}

// The outline as a mask of `scale` device pixels to a window pixel, and as a region of it.
cairo_surface_t* ShapeMask(int scale, cairo_region_t** region) {
  const int width = window.width * scale, height = window.height * scale;
  // One byte per pixel, fully opaque inside; GDK turns the opaque pixels into rectangles.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  cairo_surface_flush(mask);
  FillShapeMask(window.polygon.data(), static_cast<int>(window.polygon.size()),
                window.ellipses.data(), static_cast<int>(window.ellipses.size()), window.inside,
                scale * kUnitScale, width, height, cairo_image_surface_get_data(mask),
                cairo_image_surface_get_stride(mask));
  cairo_surface_mark_dirty(mask);
  *region = gdk_cairo_region_create_from_surface(mask);
  return mask;
}

// Cuts the window to its outline at its scale. X11 takes it in device pixels, from us: GDK
// would make each window pixel of its own a block. Elsewhere the outline cuts only input, in
// window pixels, and the painted frame is clear outside the device pixels' outline.
void ApplyShape() {
  if (window.widget == nullptr || window.inside == nullptr) return;
  if (window.shape != nullptr) cairo_region_destroy(window.shape);
  if (window.device_shape != nullptr) cairo_region_destroy(window.device_shape);
  if (window.outline != nullptr) cairo_surface_destroy(window.outline);
  cairo_surface_destroy(ShapeMask(1, &window.shape));
  window.outline = ShapeMask(window.scale, &window.device_shape);
  cairo_surface_set_device_scale(window.outline, window.scale, window.scale);
  gtk_widget_realize(window.widget);
  if (!SetX11WindowShape(window.widget, window.device_shape)) {
    gtk_widget_shape_combine_region(window.widget, window.shape);
    gtk_widget_input_shape_combine_region(window.widget, window.shape);
  }
  gtk_widget_queue_draw(window.widget);
}

// The window has moved to a screen of another scale, or its screen's scale has changed: the
// frame, the outline and the Wayland surface are made anew, and the program draws the frame
// for the new scale.
void OnScaleFactor(GtkWidget* widget, GParamSpec*, gpointer) {
  const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
  if (scale == window.scale) return;
  window.scale = scale;
  StopX11Present();
  StopWaylandPresent();
  window.presenter = Presenter::kUnchosen;  // chosen again, for the new frame, at the next one
  if (!MakeFrame()) return;
  ApplyShape();
  Send(WindowMessageKind::kScaleChanged);
}

// Copies `area` of `frame` into the stored frame.
void StoreArea(const Surface& frame, const GdkRectangle& area) {
  cairo_surface_flush(window.frame);
  unsigned char* data = cairo_image_surface_get_data(window.frame);
  const int stride = cairo_image_surface_get_stride(window.frame);
  const auto bytes = static_cast<std::size_t>(area.width) * sizeof(Color);
  for (int y = area.y; y < area.y + area.height; ++y) {
    const Color* from = frame.pixels.data() + static_cast<std::size_t>(y) * frame.width + area.x;
    std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride + area.x * sizeof(Color), from,
                bytes);
  }
  cairo_surface_mark_dirty(window.frame);
}

void ConnectKeysAndTooltips(GtkWidget* widget) {
  gtk_widget_add_events(widget, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  g_signal_connect(widget, "key-press-event", G_CALLBACK(OnKeyPress), nullptr);
  g_signal_connect(widget, "key-release-event", G_CALLBACK(OnKeyRelease), nullptr);
  g_signal_connect(widget, "focus-out-event", G_CALLBACK(OnFocusOut), nullptr);
  g_signal_connect(widget, "grab-notify", G_CALLBACK(OnGrabNotify), nullptr);
  gtk_widget_set_has_tooltip(widget, TRUE);
  g_signal_connect(widget, "query-tooltip", G_CALLBACK(OnQueryTooltip), nullptr);
  gtk_widget_add_events(widget, GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(widget, "leave-notify-event", G_CALLBACK(OnLeave), nullptr);
}

}  // namespace

GtkWindow* MainGtkWindow() {
  return window.widget != nullptr ? GTK_WINDOW(window.widget) : nullptr;
}

bool CreateMainWindow(const MainWindowSettings& settings) {
  // GTK would look for a display of its own choosing where none is named.
  if (DisplayVariable("DISPLAY") == nullptr && DisplayVariable("WAYLAND_DISPLAY") == nullptr) {
    SayDisplayCannotBeOpened();
    return false;
  }
  // The instance and class parts of WM_CLASS; the desktop file's StartupWMClass names the class.
  g_set_prgname("plinkbox");
  if (!StartGtkQuietly()) {
    SayDisplayCannotBeOpened();
    return false;
  }
  HoldDesktopTheme();
  gdk_set_program_class(settings.class_name);
  g_set_application_name(settings.title);

  window.procedure = settings.procedure;
  window.tooltips.assign(settings.tooltips, settings.tooltips + settings.tooltip_count);
  window.tooltip_texts.clear();
  for (const WindowTooltip& tip : window.tooltips) window.tooltip_texts.emplace_back(tip.text);
  for (std::size_t i = 0; i < window.tooltips.size(); ++i) {
    window.tooltips[i].text = window.tooltip_texts[i].c_str();
  }
  window.width = settings.width;
  window.height = settings.height;

  // A toplevel rather than a popup: taskbars list it and window managers let it be moved.
  GtkWidget* widget = NewAccessibleWindow();
  window.scale = std::max(1, gtk_widget_get_scale_factor(widget));
  if (!MakeFrame()) {
    gtk_widget_destroy(widget);
    return false;
  }
  GtkWindow* gtk_window = GTK_WINDOW(widget);
  gtk_window_set_title(gtk_window, settings.title);
  PlanWindowIcons(gtk_window);
  gtk_window_set_decorated(gtk_window, FALSE);
  gtk_window_set_resizable(gtk_window, FALSE);
  // Not resizable means "as large as the contents want"; there are none, so ask for the size.
  gtk_widget_set_size_request(widget, settings.width, settings.height);
  gtk_window_set_default_size(gtk_window, settings.width, settings.height);
  gtk_window_move(gtk_window, settings.x, settings.y);
  gtk_widget_set_app_paintable(widget, TRUE);
  ChooseVisual(widget);
  gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(widget, "draw", G_CALLBACK(OnDraw), nullptr);
  g_signal_connect(widget, "button-press-event", G_CALLBACK(OnButtonPress), nullptr);
  g_signal_connect(widget, "destroy", G_CALLBACK(OnDestroy), nullptr);
  g_signal_connect_after(widget, "realize", G_CALLBACK(OnRealize), nullptr);
  g_signal_connect(widget, "notify::scale-factor", G_CALLBACK(OnScaleFactor), nullptr);
  ConnectKeysAndTooltips(widget);
  WatchMotionSetting();
  window.widget = widget;
  return true;
}

void SetMainWindowShape(const WindowPoint* polygon, int polygon_points,
                        const WindowEllipse* ellipses, int ellipse_count, WindowShapeTest inside) {
  if (window.widget == nullptr) return;
  window.polygon.assign(polygon, polygon + polygon_points);
  window.ellipses.assign(ellipses, ellipses + ellipse_count);
  window.inside = inside;
  ApplyShape();
}

void ShowMainWindow() {
  if (window.widget == nullptr) return;
  gtk_widget_show(window.widget);
  // The window is mapped asynchronously; the first paint message is owed now, as an immediate
  // update gives it. It finds no display set up yet and draws nothing.
  Send(WindowMessageKind::kPaint);
}

void GetClientSize(int* width, int* height) {
  *width = window.width;
  *height = window.height;
}

int GetWindowScale() { return window.scale * kUnitScale; }

// Once GTK has shown the first frame itself, a Wayland window's frames go to a surface of our
// own whose buffers are reused (see linux_wayland_present.h). The compositor takes that surface
// in only when GTK's commits again, so GTK repaints the whole picture once more, the same one.
// An X11 window takes them with one XPutImage of the block that changed.
Presenter ChoosePresenter() {
  if (StartWaylandPresent(window.widget, window.frame, window.scale, window.device_shape)) {
    QueueArea(GdkRectangle{0, 0, window.width, window.height});
    return Presenter::kWayland;
  }
  if (StartX11Present(window.widget, window.frame)) return Presenter::kX11;
  return Presenter::kGtk;
}

void PresentFrame(const Surface& frame, const FrameBox& changed) {
  if (window.frame == nullptr || frame.width != window.width * window.scale) return;
  const GdkRectangle area = Clip(frame, changed);
  if (area.width == 0) return;
  StoreArea(frame, area);
  if (window.presenter == Presenter::kUnchosen && window.drawn && !window.in_draw) {
    window.presenter = ChoosePresenter();
  }
  if (window.presenter == Presenter::kWayland) {
    PresentWaylandArea(area);
    return;
  }
  // Inside a draw signal the handler paints the stored frame next, but only within its clip;
  // what lies outside it follows at the next tick, as our own redraw, not as a paint request.
  const GdkRectangle logical = InWindowPixels(area);
  if (window.in_draw) {
    if (!Contains(window.draw_clip, logical)) QueueArea(logical);
    return;
  }
  if (window.presenter == Presenter::kX11) {
    PresentX11Area(area);
    return;
  }
  QueueArea(logical);
}

void BeginWindowMove() {
  if (window.widget == nullptr || window.press_button == 0) return;
  // The release that ends the move never reaches us, so the move is not waited for.
  gtk_window_begin_move_drag(GTK_WINDOW(window.widget), static_cast<gint>(window.press_button),
                             window.press_root_x, window.press_root_y, window.press_time);
}

void CloseMainWindow() {
  if (window.widget == nullptr) return;
  KeepClipboardAfterExit();
  gtk_widget_destroy(window.widget);
}

void SetTooltipText(int index, const char* text) {
  if (index < 0 || static_cast<std::size_t>(index) >= window.tooltips.size()) return;
  const auto i = static_cast<std::size_t>(index);
  window.tooltip_texts[i] = text;
  window.tooltips[i].text = window.tooltip_texts[i].c_str();
  // A tip on the screen now asks again, and shows the new text.
  if (window.widget != nullptr) gtk_widget_trigger_tooltip_query(window.widget);
}

void SendToMainWindow(const WindowMessage& message) {
  if (window.widget != nullptr && window.procedure != nullptr) window.procedure(message);
}
