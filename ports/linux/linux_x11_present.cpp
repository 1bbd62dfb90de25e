// On X11 a frame goes onto the window with one XPutImage of the block that changed. GTK's repaint
// through its frame clock would make a server pixmap the size of the damage, paint the frame
// into it through cairo, copy it onto the window and free it again, twenty times a second: more
// work, and more wake-ups, than the frame itself. Wayland commits a surface only from the frame
// clock, so there GTK's path stays.
#include "ports/linux/linux_x11_present.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct X11Target {
  GdkWindow* window = nullptr;       // what `image` and `gc` were made for
  cairo_surface_t* frame = nullptr;  // the stored frame, whose pixels `image` describes
  Display* display = nullptr;
  Window xid = 0;
  GC gc = nullptr;
  Visual* visual = nullptr;
  XImage* image = nullptr;            // describes the stored frame's pixels; never owns them
  bool usable = false;                // the visual takes the frame's 0x00RRGGBB pixels as they are
  std::vector<std::uint32_t> scaled;  // a block blown up to device pixels, above scale 1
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

// Above scale 1 each of the frame's pixels is a `scale` x `scale` block of device pixels, as
// GTK's nearest-neighbour painting makes it: the skin is pixel art.
void PutScaled(cairo_surface_t* frame, const GdkRectangle& area, int scale) {
  const int width = area.width * scale, height = area.height * scale;
  target.scaled.resize(static_cast<std::size_t>(width) * height);
  const unsigned char* data = cairo_image_surface_get_data(frame);
  const int stride = cairo_image_surface_get_stride(frame);
  std::uint32_t* out = target.scaled.data();
  for (int y = 0; y < area.height; ++y) {
    const auto* from =
        reinterpret_cast<const std::uint32_t*>(data + (area.y + y) * stride) + area.x;
    std::uint32_t* row = out;
    for (int x = 0; x < area.width; ++x) {
      for (int i = 0; i < scale; ++i) *out++ = from[x];
    }
    for (int i = 1; i < scale; ++i, out += width) std::memcpy(out, row, width * sizeof(*out));
  }
  XImage* image = XCreateImage(target.display, target.visual, 24, ZPixmap, 0,
                               reinterpret_cast<char*>(target.scaled.data()),
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (image == nullptr) return;
  XPutImage(target.display, target.xid, target.gc, image, 0, 0, area.x * scale, area.y * scale,
            static_cast<unsigned>(width), static_cast<unsigned>(height));
  image->data = nullptr;  // the pixels are `scaled`
  XDestroyImage(image);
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
  const int scale = gdk_window_get_scale_factor(target.window);
  if (scale == 1) {
    XPutImage(target.display, target.xid, target.gc, target.image, area.x, area.y, area.x, area.y,
              static_cast<unsigned>(area.width), static_cast<unsigned>(area.height));
  } else {
    PutScaled(target.frame, area, scale);
  }
  XFlush(target.display);
}

void StopX11Present() {
  if (target.image != nullptr) {
    target.image->data = nullptr;  // the pixels are the stored frame's
    XDestroyImage(target.image);
  }
  if (target.gc != nullptr) XFreeGC(target.display, target.gc);
  target = X11Target{};
}
