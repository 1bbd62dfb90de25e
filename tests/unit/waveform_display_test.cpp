#include "display/waveform_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "ports/scripted/scripted_platform.h"
#include "synth/random_source.h"
#include "synth/sample_buffer.h"
#include "tests/unit/fresh_start.h"

namespace {

constexpr Color kBaseline = MakeColor(0, 78, 15);

int Red(Color c) { return static_cast<int>(c >> 16 & 0xFF); }
int Green(Color c) { return static_cast<int>(c >> 8 & 0xFF); }
int Blue(Color c) { return static_cast<int>(c & 0xFF); }

// Trace colours are dark-to-middle greens; the fake's skin has blue 200 or more everywhere.
bool IsTraceColor(Color c) {
  return Red(c) <= 10 && Green(c) >= 50 && Green(c) <= 106 && Blue(c) <= 30 && c != kBaseline;
}

Color SkinAt(int x, int y) { return PixelAt(display.skin, x, y); }

// The colours the next frame's segments 1..440 get, drawn from a copy of the random source:
// red, green, blue, in that order, for each segment.
std::vector<Color> NextSegmentColors() {
  const RandomSource saved = random_source;
  std::vector<Color> colors(441);
  for (int i = 1; i <= 440; ++i) {
    const int red = static_cast<int>(RandomBetween(0, 10));
    const int green = static_cast<int>(RandomBetween(50, 106));
    const int blue = static_cast<int>(RandomBetween(0, 30));
    colors[i] = MakeColor(red, green, blue);
  }
  random_source = saved;
  return colors;
}

class WaveformDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramAndFake();
    fake.window_settings.width = 400;
    fake.window_settings.height = 300;
  }
  void SetUpAndCompose() {
    SetUpDisplay();
    ComposeFrame();
  }
  const Surface& frame() const { return display.back_buffer; }
};

TEST_F(WaveformDisplayTest, NothingBeforeSetUpThenOneFramePresentedPerRender) {
  SeedRandom(5);
  RenderFrame();
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(random_source.state, 5u);  // no draws either

  SetUpDisplay();
  EXPECT_EQ(fake.calls,
            (std::vector<std::string>{"GetClientSize", "GetWindowScale", "LoadSkinImage"}));
  RenderFrame();
  ASSERT_EQ(fake.frames.size(), 1u);
  EXPECT_EQ(fake.frames[0].pixels.width, 400);
  EXPECT_EQ(fake.frames[0].pixels.height, 300);
  EXPECT_EQ(fake.frames[0].pixels.pixels, display.back_buffer.pixels);
}

TEST_F(WaveformDisplayTest, EachFrameDraws1320Values) {
  SetUpDisplay();
  SeedRandom(77);
  for (int i = 0; i < 1320 * 3; ++i) NextRandom();
  const std::uint32_t after_three = random_source.state;
  SeedRandom(77);
  for (int f = 0; f < 3; ++f) RenderFrame();
  EXPECT_EQ(random_source.state, after_three);
}

// With silence the trace lies on the zero line from x 43 to 262, and every pixel of it is the
// last segment drawn there: segment 2(x - 42), since the odd segments join two points of one
// column and draw nothing. (263, 135), the end point LineTo leaves out, shows the baseline.
TEST_F(WaveformDisplayTest, SilenceIsAFlatTraceInTheDrawnColours) {
  SetUpDisplay();
  SeedRandom(2024);
  for (int f = 0; f < 2; ++f) {
    const std::vector<Color> colors = NextSegmentColors();
    ComposeFrame();
    for (int x = 43; x <= 262; ++x) {
      ASSERT_EQ(PixelAt(frame(), x, 135), colors[2 * (x - 42)]) << "frame " << f << ", x " << x;
    }
    EXPECT_EQ(PixelAt(frame(), 263, 135), kBaseline);
  }
  // The same points in other colours the second time.
  const Surface first = frame();
  ComposeFrame();
  int changed = 0;
  for (int x = 43; x <= 262; ++x) changed += PixelAt(first, x, 135) != PixelAt(frame(), x, 135);
  EXPECT_GT(changed, 150);
}

TEST_F(WaveformDisplayTest, SkinEverywhereElseAndTheBaselineFrom39To273) {
  sample_buffer.fill(0.25);  // trace at y 150, away from the baseline
  SetUpAndCompose();
  for (int y = 0; y < 273; ++y) {
    for (int x = 0; x < 400; ++x) {
      const bool baseline = y == 135 && x >= 39 && x <= 273;
      const bool trace = y == 150 && x >= 43 && x <= 262;
      const Color c = PixelAt(frame(), x, y);
      if (baseline) {
        ASSERT_EQ(c, kBaseline) << "(" << x << ", " << y << ")";
      } else if (trace) {
        ASSERT_TRUE(IsTraceColor(c)) << "(" << x << ", " << y << ")";
      } else {
        ASSERT_EQ(c, SkinAt(x, y)) << "(" << x << ", " << y << ")";
      }
    }
  }
}

// Point i of the trace (sample 100 i) at x = trunc(i * 0.5 + 43), y = trunc(s * 60 + 135);
// point 0 at x 45. The samples are k/16, so y lands on quarters and truncation shows, and
// every sample between the points is 1.0, which would show at y 195 if it were drawn.
TEST_F(WaveformDisplayTest, TracePointsWhereTheyBelong) {
  sample_buffer.fill(1.0);
  std::vector<int> ys(441);
  for (int i = 0; i <= 440; ++i) {
    const int k = (i * 5) % 13 - 6;  // -6..6
    sample_buffer[100 * i] = k / 16.0;
    ys[i] = static_cast<int>(135 + 3.75 * k);
  }
  sample_buffer[100 * 50] = 0.4;   // point 50 at (68, 159)
  sample_buffer[100 * 51] = -0.4;  // point 51 at (68, 111)
  ys[50] = 159;
  ys[51] = 111;
  SetUpAndCompose();

  for (int i = 0; i < 440; ++i) {
    const int x = i == 0 ? 45 : static_cast<int>(i * 0.5 + 43);
    EXPECT_TRUE(IsTraceColor(PixelAt(frame(), x, ys[i]))) << "point " << i;
  }
  EXPECT_EQ(PixelAt(frame(), 68, 160), SkinAt(68, 160));  // just past 0.4
  EXPECT_EQ(PixelAt(frame(), 68, 110), SkinAt(68, 110));  // just past -0.4
  // The last point, (263, 123), is the end of the last segment: LineTo leaves it out, and no
  // other segment or the baseline reaches it.
  ASSERT_EQ(ys[440], 123);
  EXPECT_EQ(PixelAt(frame(), 263, 123), SkinAt(263, 123));
  EXPECT_TRUE(IsTraceColor(PixelAt(frame(), 262, ys[439])));

  // Nothing of the trace outside x 43..263 and y 111..159.
  for (int y = 0; y < 273; ++y) {
    for (int x = 0; x < 400; ++x) {
      const Color c = PixelAt(frame(), x, y);
      if (c == SkinAt(x, y) || (y == 135 && c == kBaseline)) continue;
      ASSERT_TRUE(IsTraceColor(c)) << "(" << x << ", " << y << ")";
      ASSERT_TRUE(x >= 43 && x <= 263 && y >= 111 && y <= 159) << "(" << x << ", " << y << ")";
    }
  }
}

TEST_F(WaveformDisplayTest, SegmentColoursStayInTheirRanges) {
  SetUpDisplay();
  SeedRandom(31);
  int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
  for (int f = 0; f < 60; ++f) {
    ComposeFrame();
    for (int x = 43; x <= 262; ++x) {
      const Color c = PixelAt(frame(), x, 135);
      const int parts[3] = {Red(c), Green(c), Blue(c)};
      for (int p = 0; p < 3; ++p) {
        low[p] = std::min(low[p], parts[p]);
        high[p] = std::max(high[p], parts[p]);
      }
    }
  }
  // The top value of each needs the single draw 32767; the one below it comes often.
  EXPECT_EQ(low[0], 0);
  EXPECT_EQ(low[1], 50);
  EXPECT_EQ(low[2], 0);
  EXPECT_GE(high[0], 9);
  EXPECT_LE(high[0], 10);
  EXPECT_GE(high[1], 105);
  EXPECT_LE(high[1], 106);
  EXPECT_GE(high[2], 29);
  EXPECT_LE(high[2], 30);
}

// A missing skin leaves black under the trace, and each frame shows only its own trace.
TEST_F(WaveformDisplayTest, WithoutASkinEachFrameIsItsOwnTraceOnBlack) {
  fake.skin_available = false;
  SetUpDisplay();
  sample_buffer.fill(0.25);
  ComposeFrame();
  EXPECT_TRUE(IsTraceColor(PixelAt(frame(), 100, 150)));
  sample_buffer.fill(-0.25);
  ComposeFrame();
  EXPECT_TRUE(IsTraceColor(PixelAt(frame(), 100, 120)));
  EXPECT_EQ(PixelAt(frame(), 100, 150), 0u) << "the previous frame's trace is still there";
  EXPECT_EQ(PixelAt(frame(), 100, 50), 0u);
}

// Frames present only the block that changed: the trace's columns, in the rows it left and the
// rows it reached. Whatever the trace does from frame to frame, the composed frame must be the
// skin plus its own trace alone (no remnant of an earlier trace), and every pixel outside a
// frame's hint must equal the frame before it, so a window that keeps those shows exactly the
// composed picture.
TEST_F(WaveformDisplayTest, EachFramePresentsTheBlockThatChangedAndNoneElse) {
  struct Step {
    double sample;  // the whole buffer is this value
    int first_row;  // the hint expected
    int row_count;
  };
  const Step steps[] = {
      {0.0, 0, 300},    // the first frame lays the whole skin
      {0.0, 135, 1},    // silence: the baseline's row only
      {0.25, 135, 16},  // down to y 150
      {-0.5, 105, 46},  // from y 150 up to y 105
      {-0.5, 105, 31},  // still: its own rows
      {1.0, 105, 91},   // the lowest the trace goes, y 195
      {0.0, 135, 61},   // back to the line, clearing y 136..195
  };
  SetUpDisplay();
  SeedRandom(9);
  for (const Step& step : steps) {
    sample_buffer.fill(step.sample);
    RenderFrame();
  }
  ASSERT_EQ(fake.frames.size(), std::size(steps));

  for (std::size_t i = 0; i < fake.frames.size(); ++i) {
    const PresentedFrame& f = fake.frames[i];
    EXPECT_EQ(f.changed.y, steps[i].first_row) << "frame " << i;
    EXPECT_EQ(f.changed.height, steps[i].row_count) << "frame " << i;
    // The first frame is the whole window; after it only the baseline's columns, 39 to 273.
    EXPECT_EQ(f.changed.x, i == 0 ? 0 : 39) << "frame " << i;
    EXPECT_EQ(f.changed.width, i == 0 ? 400 : 235) << "frame " << i;
    const int trace_y = static_cast<int>(steps[i].sample * 60 + 135);
    for (int y = 0; y < 273; ++y) {
      for (int x = 0; x < 400; ++x) {
        const Color c = PixelAt(f.pixels, x, y);
        if (y == trace_y && x >= 43 && x <= 262) continue;
        if (y == 135 && x >= 39 && x <= 273) continue;
        ASSERT_EQ(c, SkinAt(x, y)) << "frame " << i << " (" << x << ", " << y << ")";
      }
    }
    if (i == 0) continue;
    const Surface& before = fake.frames[i - 1].pixels;
    const FrameBox& box = f.changed;
    for (int y = 0; y < 300; ++y) {
      for (int x = 0; x < 400; ++x) {
        if (y >= box.y && y < box.y + box.height && x >= box.x && x < box.x + box.width) continue;
        ASSERT_EQ(PixelAt(f.pixels, x, y), PixelAt(before, x, y))
            << "frame " << i << " changed (" << x << ", " << y << ") outside its hint";
      }
    }
  }
}

// A paint request means the window has lost its picture: it gets all of it, and the frames
// after it still present only their changes.
TEST_F(WaveformDisplayTest, APaintRequestPresentsTheWholeFrame) {
  SetUpDisplay();
  RenderFrame();
  RenderFrame(PresentedArea::kAll);
  RenderFrame();
  ASSERT_EQ(fake.frames.size(), 3u);
  const FrameBox whole = fake.frames[1].changed;
  EXPECT_EQ((std::array{whole.x, whole.y, whole.width, whole.height}),
            (std::array{0, 0, 400, 300}));
  const FrameBox next = fake.frames[2].changed;
  EXPECT_EQ((std::array{next.x, next.y, next.width, next.height}), (std::array{39, 135, 235, 1}));
}

// A trace beyond the window's rows or columns is cut off, and so is the hint.
TEST_F(WaveformDisplayTest, TheHintStaysInsideTheWindow) {
  fake.window_settings.height = 150;
  fake.window_settings.width = 200;
  fake.skin_available = false;
  SetUpDisplay();
  RenderFrame();
  sample_buffer.fill(1.0);  // y 195, below the last row
  RenderFrame();
  ASSERT_EQ(fake.frames.size(), 2u);
  const FrameBox box = fake.frames[1].changed;
  EXPECT_EQ((std::array{box.x, box.y, box.width, box.height}), (std::array{39, 135, 161, 15}));
}

// ---- every scale -------------------------------------------------------------------------

namespace scaled {

// Samples that put the points on many rows: point i at (x_i, 135 + 3.75 k), k = -6..6.
void OddSamples() {
  sample_buffer.fill(0.0);
  for (int i = 0; i <= 440; ++i) sample_buffer[100 * i] = ((i * 5) % 13 - 6) / 16.0;
}

int PointX(int i) { return i == 0 ? 45 : static_cast<int>(i * 0.5 + 43); }
int PointY(int i) { return static_cast<int>(sample_buffer[100 * i] * 60 + 135); }

}  // namespace scaled

// At 125 %, 150 %, 200 % and 300 % the frame is made in device pixels: the same 1320 draws, the
// skin fitted to the size, and each of the trace's points a pen-wide square at s times its
// place; nothing but the trace differs from the skin, and only inside the trace's box.
TEST_F(WaveformDisplayTest, AtEveryScaleTheSameDrawsAndTheSamePointsScaled) {
  struct Case {
    int scale;
    int pen;        // about s pixels
    int skin_from;  // the fake's drawing fitted to the size: it has 96 and 192
  };
  const Case cases[] = {{120, 1, 192}, {144, 2, 192}, {192, 2, 192}, {288, 3, 192}};
  for (const Case& c : cases) {
    ResetFakePlatform();
    fake.window_settings.width = 400;
    fake.window_settings.height = 300;
    scaled::OddSamples();
    fake.scale = c.scale;
    SeedRandom(77);
    const std::vector<Color> colors = NextSegmentColors();
    SetUpAndCompose();
    RandomSource after_scaled = random_source;
    SeedRandom(77);
    for (int i = 0; i < 1320; ++i) NextRandom();
    EXPECT_EQ(after_scaled.state, random_source.state) << c.scale << ": not 1320 draws";

    const int s = c.scale;
    ASSERT_EQ(frame().width, ScaledLength(400, s)) << s;
    ASSERT_EQ(frame().height, ScaledLength(300, s)) << s;
    ASSERT_EQ(display.skin.width, ScaledLength(400, s)) << s;
    ASSERT_EQ(display.skin.height, ScaledLength(273, s)) << s;
    EXPECT_EQ(fake.skin_scale_given, c.skin_from) << s;
    EXPECT_EQ(display.pen, c.pen) << s;

    for (int i = 0; i < 440; ++i) {
      const int x = ScaledLength(scaled::PointX(i), s), y = ScaledLength(scaled::PointY(i), s);
      for (int dy = 0; dy < c.pen; ++dy) {
        for (int dx = 0; dx < c.pen; ++dx) {
          const Color pixel = PixelAt(frame(), x + dx, y + dy);
          EXPECT_TRUE(std::find(colors.begin() + 1, colors.end(), pixel) != colors.end())
              << s << ": point " << i << " (" << x + dx << ", " << y + dy << ")";
        }
      }
    }
    // The trace's box: x 43..263 and y 111..159 in window pixels, and the pen beyond.
    const int left = ScaledLength(43, s), right = ScaledLength(263, s) + c.pen;
    const int top = ScaledLength(111, s), bottom = ScaledLength(159, s) + c.pen;
    const int baseline = ScaledLength(135, s);
    for (int y = 0; y < display.skin.height; ++y) {
      for (int x = 0; x < frame().width; ++x) {
        const Color pixel = PixelAt(frame(), x, y);
        if (pixel == SkinAt(x, y)) continue;
        if (pixel == kBaseline && y >= baseline && y < baseline + c.pen) continue;
        ASSERT_TRUE(IsTraceColor(pixel) && x >= left && x < right && y >= top && y < bottom)
            << s << ": (" << x << ", " << y << ")";
      }
    }
  }
}

// The skin is the drawing for the scale where there is one, else the nearest larger one
// reduced, else the largest enlarged; a reduction averages what each pixel covers.
TEST_F(WaveformDisplayTest, TheSkinComesFromTheNearestLargerDrawing) {
  fake.skin_scales = {96, 192, 288};
  struct Case {
    int scale, given;
  } const cases[] = {{96, 96}, {120, 192}, {192, 192}, {240, 288}, {384, 288}};
  for (const Case& c : cases) {
    fake.scale = c.scale;
    SetUpDisplay();
    EXPECT_EQ(fake.skin_scale_given, c.given) << c.scale;
    EXPECT_EQ(display.skin.width, ScaledLength(400, c.scale)) << c.scale;
  }
  // At 192 the fake's drawing is its pattern, red = x & 0xFF: unchanged.
  fake.scale = 192;
  SetUpDisplay();
  EXPECT_EQ(Red(SkinAt(10, 0)), 10);
  // At 144, 600 pixels across from the 800 of the 192 drawing: each takes 4/3 of a source
  // pixel, so pixel 3 covers source x 4..5.33, red (4 + 5 / 3) / (4 / 3) = 4.25 -> 4.
  fake.scale = 144;
  SetUpDisplay();
  EXPECT_EQ(Red(SkinAt(3, 0)), 4);
  EXPECT_EQ(Red(SkinAt(1, 0)), 2);  // x 1.33..2.67: (1 x 2 / 3 + 2 x 2 / 3) / (4 / 3) = 1.5 -> 2
}

// A new scale remakes the surfaces without a draw of its own and presents the whole frame; the
// frames after it present only their changes, which at twice the scale are twice as large.
TEST_F(WaveformDisplayTest, ARescalePresentsTheWholeFrameAtTheNewSize) {
  RescaleDisplay();  // before set-up: nothing
  EXPECT_FALSE(display.ready);
  SetUpDisplay();
  RenderFrame();
  fake.scale = 192;
  const std::uint32_t before = random_source.state;
  RescaleDisplay();
  EXPECT_EQ(random_source.state, before);
  RenderFrame(PresentedArea::kAll);
  RenderFrame();
  ASSERT_EQ(fake.frames.size(), 3u);
  const FrameBox whole = fake.frames[1].changed;
  EXPECT_EQ((std::array{fake.frames[1].pixels.width, fake.frames[1].pixels.height}),
            (std::array{800, 600}));
  EXPECT_EQ((std::array{whole.x, whole.y, whole.width, whole.height}),
            (std::array{0, 0, 800, 600}));
  // Silence: the baseline's two rows from x 78, to the pen's end past x 547.
  const FrameBox next = fake.frames[2].changed;
  EXPECT_EQ((std::array{next.x, next.y, next.width, next.height}), (std::array{78, 270, 471, 2}));
  // The flat trace covers it from x 86 (43) to x 526 (the pen of its last step, at 525); the
  // rest shows.
  for (int x = 78; x < 549; ++x) {
    if (x >= 86 && x < 527) continue;
    EXPECT_EQ(PixelAt(fake.frames[2].pixels, x, 270), kBaseline) << x;
    EXPECT_EQ(PixelAt(fake.frames[2].pixels, x, 271), kBaseline) << x;
  }
}

}  // namespace
