// On X11 a frame goes onto the window with one XPutImage of the block that changed. GTK's repaint
// through its frame clock would make a server pixmap the size of the damage, paint the frame
// into it through cairo, copy it onto the window and free it again, twenty times a second: more
// work, and more wake-ups, than the frame itself. Wayland commits a surface only from the frame
// clock, so there GTK's path stays.
#include "ports/linux/linux_x11_present.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

#include <cstdint>
#include <vector>

namespace {

struct X11Target {
  GdkWindow* window = nullptr;       // what `image` and `gc` were made for
  cairo_surface_t* frame = nullptr;  // the stored frame, whose pixels `image` describes
  Display* display = nullptr;
  Window xid = 0;
  GC gc = nullptr;
  Visual* visual = nullptr;
  XImage* image = nullptr;  // describes the stored frame's pixels; never owns them
  bool usable = false;      // the visual takes the frame's 0x00RRGGBB pixels as they are
};

X11Target target;

// The frame's pixels are 32-bit 0x00RRGGBB in the machine's byte order; a 24-bit TrueColor
// visual with the usual masks takes them without conversion.
bool FitsFrame(GdkVisual* visual) {
  guint32 red = 0, green = 0, blue = 0;
  gdk_visual_get_red_pixel_details(visual, &red, nullptr, nullptr);
  gdk_visual_get_green_pixel_details(visual, &green, nullptr, nullptr);
  gdk_visual_get_blue_pixel_details(visual, &blue, nullptr, nullptr);
  return gdk_visual_get_visual_type(visual) == GDK_VISUAL_TRUE_COLOR &&
         gdk_visual_get_depth(visual) == 24 && red == 0xFF0000 && green == 0x00FF00 &&
         blue == 0x0000FF;
}

bool Prepare(GdkWindow* window, cairo_surface_t* frame) {
  target.window = window;
  target.frame = frame;
  GdkVisual* visual = gdk_window_get_visual(window);
  if (!FitsFrame(visual)) return false;
  target.display = GDK_WINDOW_XDISPLAY(window);
  target.xid = GDK_WINDOW_XID(window);
  target.gc = XCreateGC(target.display, target.xid, 0, nullptr);
  target.visual = GDK_VISUAL_XVISUAL(visual);
  cairo_surface_flush(frame);
  target.image = XCreateImage(target.display, target.visual, 24, ZPixmap, 0,
                              reinterpret_cast<char*>(cairo_image_surface_get_data(frame)),
                              static_cast<unsigned>(cairo_image_surface_get_width(frame)),
                              static_cast<unsigned>(cairo_image_surface_get_height(frame)), 32,
                              cairo_image_surface_get_stride(frame));
  target.usable = target.gc != nullptr && target.image != nullptr;
  return target.usable;
}

}  // namespace

bool StartX11Present(GtkWidget* widget, cairo_surface_t* frame) {
  StopX11Present();
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return false;
  if (Prepare(window, frame)) return true;
  StopX11Present();
  return false;
}

void PresentX11Area(const GdkRectangle& area) {
  if (!target.usable) return;
  XPutImage(target.display, target.xid, target.gc, target.image, area.x, area.y, area.x, area.y,
            static_cast<unsigned>(area.width), static_cast<unsigned>(area.height));
  XFlush(target.display);
}

// XWayland names its outputs XWAYLAND0, XWAYLAND1 and so on (its XWAYLAND extension came
// only with version 23), and GDK names each monitor after its output.
bool IsXwayland(GdkDisplay* display) {
  if (!GDK_IS_X11_DISPLAY(display)) return false;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    const char* model = gdk_monitor_get_model(gdk_display_get_monitor(display, i));
    if (model != nullptr && g_str_has_prefix(model, "XWAYLAND")) return true;
  }
  return false;
}

bool SetX11WindowShape(GtkWidget* widget, const cairo_region_t* shape) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return false;
  std::vector<XRectangle> boxes(static_cast<std::size_t>(cairo_region_num_rectangles(shape)));
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    cairo_rectangle_int_t box;
    cairo_region_get_rectangle(shape, static_cast<int>(i), &box);
    boxes[i] = {static_cast<short>(box.x), static_cast<short>(box.y),
                static_cast<unsigned short>(box.width), static_cast<unsigned short>(box.height)};
  }
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const Window xid = GDK_WINDOW_XID(window);
  for (const int kind : {ShapeBounding, ShapeInput}) {
    XShapeCombineRectangles(display, xid, kind, 0, 0, boxes.data(), static_cast<int>(boxes.size()),
                            ShapeSet, YXBanded);
  }
  return true;
}

void StopX11Present() {
  if (target.image != nullptr) {
    target.image->data = nullptr;  // the pixels are the stored frame's
    XDestroyImage(target.image);
  }
  if (target.gc != nullptr) XFreeGC(target.display, target.gc);
  target = X11Target{};
}
