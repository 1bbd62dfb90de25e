#include "app/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "display/waveform_display.h"
#include "export/save_sound.h"
#include "playback/play_state.h"
#include "ports/scripted/scripted_platform.h"
#include "synth/random_source.h"
#include "synth/sample_buffer.h"
#include "synth/sound_generator.h"
#include "tests/unit/fresh_start.h"

namespace {

using Calls = std::vector<std::string>;

bool IsTraceColor(Color c) {
  return (c >> 16 & 0xFF) <= 10 && (c >> 8 & 0xFF) >= 50 && (c >> 8 & 0xFF) <= 106 &&
         (c & 0xFF) <= 30;
}

std::vector<std::uint32_t> FrameTimes() {
  std::vector<std::uint32_t> times;
  for (const PresentedFrame& frame : fake.frames) times.push_back(frame.at);
  return times;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramAndFake(); }

  // Runs the start-up and leaves the program as the main loop finds it, with the records of
  // the start-up cleared.
  void StartUp() {
    QueueQuit(fake.now, 0);
    ASSERT_EQ(PlinkboxMain(), 0);
    fake.calls.clear();
    fake.frames.clear();
  }
};

TEST_F(MainWindowTest, StartUpInItsOrder) {
  fake.now = 1234;
  sample_buffer.fill(0.3);
  QueueQuit(1234, 7);
  EXPECT_EQ(PlinkboxMain(), 7);

  // The first paint arrives from ShowMainWindow before the display exists: it presents nothing.
  // The first real frame is on the window before the audio device is opened, and the device is
  // closed when the main loop ends.
  EXPECT_EQ(fake.calls, (Calls{"CreateMainWindow", "SetAccessibleParts", "SetMainWindowShape",
                               "ShowMainWindow", "GetClientSize", "GetWindowScale", "LoadSkinImage",
                               "PresentFrame", "AudioDevices"}));
  EXPECT_EQ(DeviceLog(),
            (std::vector<std::string>{"open scripted", "start scripted 0", "close scripted"}));
  const MainWindowSettings& window = fake.window_settings;
  EXPECT_STREQ(window.class_name, "plinkboxwc");
  EXPECT_STREQ(window.title, "Plinkbox");
  EXPECT_EQ(window.x, 100);
  EXPECT_EQ(window.y, 100);
  EXPECT_EQ(window.width, 400);
  EXPECT_EQ(window.height, 300);
  EXPECT_EQ(window.procedure, &MainWindowProcedure);

  const int polygon[][2] = {{0, 5},     {6, 0},     {392, 0},   {399, 7},   {399, 242},
                            {391, 258}, {384, 258}, {378, 267}, {347, 267}, {344, 272},
                            {53, 272},  {51, 266},  {28, 266},  {4, 241}};
  ASSERT_EQ(fake.shape_polygon.size(), 14u);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(fake.shape_polygon[i].x, polygon[i][0]) << "point " << i;
    EXPECT_EQ(fake.shape_polygon[i].y, polygon[i][1]) << "point " << i;
  }
  const int ellipses[][4] = {
      {3, 227, 36, 260}, {20, 253, 42, 266}, {371, 253, 385, 268}, {380, 234, 399, 259}};
  ASSERT_EQ(fake.shape_ellipses.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const WindowEllipse& e = fake.shape_ellipses[i];
    EXPECT_EQ((std::vector<int>{e.left, e.top, e.right, e.bottom}),
              (std::vector<int>(ellipses[i], ellipses[i] + 4)))
        << "ellipse " << i;
  }

  EXPECT_EQ(fake.ring.load(), output_ring.data());
  EXPECT_EQ(fake.ring_bytes.load(), 32000u);
  EXPECT_STREQ(save_dialog_settings.title, "Save sample as...");
  // Seeded from the clock after the frame: none of the frame's 1320 draws came after it.
  EXPECT_EQ(random_source.state, 1234u);
  // The buffer was cleared before that frame: a flat trace on the zero line.
  for (double x : sample_buffer) ASSERT_EQ(x, 0.0);
  ASSERT_EQ(fake.frames.size(), 1u);
  EXPECT_TRUE(IsTraceColor(PixelAt(fake.frames[0].pixels, 100, 135)));
  EXPECT_FALSE(IsTraceColor(PixelAt(fake.frames[0].pixels, 100, 153)));
}

TEST_F(MainWindowTest, NoWindowMeansExitCodeOneAndNothingElse) {
  fake.window_can_be_made = false;
  sample_buffer.fill(0.3);
  QueueQuit(0, 7);
  EXPECT_EQ(PlinkboxMain(), 1);
  EXPECT_EQ(fake.calls, Calls{"CreateMainWindow"});
  EXPECT_EQ(sample_buffer[0], 0.0);  // cleared first of all
}

TEST_F(MainWindowTest, NoAudioDeviceStillRuns) {
  fake.devices[0].opens = false;
  fake.now = 500;
  QueueMessage(510, WindowMessageKind::kLeftButtonDown, 350, 60);   // Next!
  QueueMessage(700, WindowMessageKind::kLeftButtonDown, 350, 180);  // Play
  QueueQuit(720, 3);
  EXPECT_EQ(PlinkboxMain(), 3);
  EXPECT_EQ(CountCalls("AudioDevices"), 1);
  EXPECT_EQ(fake.ring.load(), nullptr);
  // Tried once: the Play came within 2 s of the start-up's try.
  EXPECT_EQ(DeviceLog(), std::vector<std::string>{"open scripted"});
  EXPECT_NE(sample_buffer[100], 0.0);  // a sound was made
  EXPECT_GE(fake.frames.size(), 4u);
}

TEST_F(MainWindowTest, EachMessageAsTheWindowProcedureHandlesIt) {
  StartUp();
  struct Case {
    WindowMessageKind kind;
    Calls calls;
  };
  const Case cases[] = {
      {WindowMessageKind::kPaint, {"PresentFrame"}},
      {WindowMessageKind::kDestroy, {"PostQuit"}},
  };
  for (const Case& c : cases) {
    fake.calls.clear();
    EXPECT_TRUE(MainWindowProcedure({c.kind}));
    EXPECT_EQ(fake.calls, c.calls) << static_cast<int>(c.kind);
  }
  int code = -1;
  EXPECT_EQ(PumpMessage(&code), PumpResult::kQuit);
  EXPECT_EQ(code, 0);
}

TEST_F(MainWindowTest, ClicksReachTheirCommands) {
  StartUp();
  struct Case {
    int x, y;
    Calls calls;
  };
  const Case cases[] = {
      // A click on a control moves the focus there first.
      {350,
       60,
       {"SetAccessibleFocus", "SleepMilliseconds", "PresentFrame", "SetTooltipText",
        "SetAccessiblePartText", "Announce"}},               // Next!
      {350, 180, {"SetAccessibleFocus"}},                    // Play: no other door call
      {350, 240, {"SetAccessibleFocus", "ShowSaveDialog"}},  // save...; the fake cancels
      {150, 135, {"BeginWindowMove"}},
      {305, 60, {"BeginWindowMove"}},
      {306, 240, {"BeginWindowMove"}},
      {372, 20, {"BeginWindowMove"}},
      {350, 110, {"BeginWindowMove"}},  // the lights between Next! and Play
      {380, 20, {"SetAccessibleFocus", "CloseMainWindow", "PostQuit"}},
  };
  for (const Case& c : cases) {
    fake.calls.clear();
    Click(c.x, c.y);
    EXPECT_EQ(fake.calls, c.calls) << "(" << c.x << ", " << c.y << ")";
  }
  EXPECT_EQ(RunMainLoop(), 0);  // the close posted the quit
}

TEST_F(MainWindowTest, CloseEndsTheMainLoopWithZero) {
  fake.now = 100;
  QueueMessage(130, WindowMessageKind::kLeftButtonDown, 380, 20);
  QueueQuit(5000, 99);  // only reached if the close did nothing
  EXPECT_EQ(PlinkboxMain(), 0);
  EXPECT_EQ(fake.now, 130u);
}

TEST_F(MainWindowTest, NextStopsWaitsMakesANewSoundAndShowsIt) {
  fake.now = 40;
  StartUp();
  StartPlayback();
  FillBlock(0);
  const RandomSource before = random_source;
  const std::vector<Color> old_frame = display.back_buffer.pixels;

  Click(350, 60);
  EXPECT_FALSE(CurrentPlayState().playing);  // stopped, and not started again
  const SampleBuffer made = sample_buffer;
  random_source = before;
  GenerateSound();
  EXPECT_TRUE(made == sample_buffer);  // the sound of the state before the click
  ASSERT_EQ(fake.frames.size(), 1u);
  EXPECT_EQ(fake.frames[0].at, 140u);  // drawn after the 100 ms pause
  EXPECT_NE(fake.frames[0].pixels.pixels, old_frame);
  const int y = static_cast<int>(sample_buffer[100 * 114] * 60 + 135);  // point 114 is at x 100
  EXPECT_TRUE(IsTraceColor(PixelAt(fake.frames[0].pixels, 100, y)));
}

TEST_F(MainWindowTest, PlayStartsFromTheTopEachPress) {
  StartUp();
  Click(350, 180);
  EXPECT_TRUE(CurrentPlayState().playing);
  EXPECT_EQ(CurrentPlayState().play_cursor, 0);
  FillBlock(0);
  FillBlock(1);
  EXPECT_EQ(CurrentPlayState().play_cursor, 4000);
  // A double click is two presses: each restarts the sound.
  Click(350, 180);
  EXPECT_EQ(CurrentPlayState().play_cursor, 0);
  FillBlock(2);
  Click(350, 180);
  EXPECT_EQ(CurrentPlayState().play_cursor, 0);
  EXPECT_TRUE(CurrentPlayState().playing);
}

// Idle frames: the first when more than 50 ms have passed since last_redraw (0 at start, an
// unsigned 32-bit difference), then every 51 ms; one wait per frame, no spinning.
TEST_F(MainWindowTest, IdleFramesEvery51MsAcrossTheTickWrap) {
  constexpr std::uint32_t kWrap = 0;  // kWrap - n is 2^32 - n
  struct Case {
    std::uint32_t start, quit_at;
    std::vector<std::uint32_t> frames;  // the start-up frame first
  };
  const Case cases[] = {
      {1000, 1300, {1000, 1000, 1051, 1102, 1153, 1204, 1255}},
      {20, 160, {20, 51, 102, 153}},  // 20 ms after boot: not yet 50 since last_redraw 0
      {kWrap - 30, 150, {kWrap - 30, kWrap - 30, 21, 72, 123}},
      {kWrap - 50, 60, {kWrap - 50, kWrap - 50, 1, 52}},
  };
  for (const Case& c : cases) {
    ResetProgramAndFake();
    fake.now = c.start;
    QueueQuit(c.quit_at, 0);
    EXPECT_EQ(PlinkboxMain(), 0);
    EXPECT_EQ(FrameTimes(), c.frames) << "start " << c.start;
    EXPECT_EQ(fake.now, c.quit_at);
    EXPECT_EQ(CountCalls("SleepMilliseconds"), 0);
    EXPECT_LE(CountCalls("WaitForMessage"), static_cast<int>(c.frames.size()));
  }
}

TEST_F(MainWindowTest, MessagesComeBeforeFramesAndDoNotDelayThem) {
  fake.now = 1000;
  // A click every 7 ms, some due exactly when a frame is, and a paint in between.
  for (std::uint32_t at = 1002; at < 1160; at += 7) {
    QueueMessage(at, WindowMessageKind::kLeftButtonDown, 150, 135);
  }
  QueueUnhandledMessage(1051);
  // Exactly 50 ms after a frame the loop is idle again, and 50 is not more than 50.
  QueueUnhandledMessage(1050);
  QueueUnhandledMessage(1152);
  QueueMessage(1051, WindowMessageKind::kLeftButtonDown, 150, 135);
  QueueMessage(1070, WindowMessageKind::kPaint);
  std::stable_sort(fake.messages.begin(), fake.messages.end(),
                   [](const ScriptedMessage& a, const ScriptedMessage& b) { return a.at < b.at; });
  QueueQuit(1160, 0);
  EXPECT_EQ(PlinkboxMain(), 0);

  // The paint is answered at once, between idle frames, and does not move them.
  EXPECT_EQ(FrameTimes(), (std::vector<std::uint32_t>{1000, 1000, 1051, 1070, 1102, 1153}));
  // Every message due by a frame's time is handled before that frame: the clicks of 1051 come
  // before the frame of 1051.
  int moves_before_second_idle_frame = 0;
  int frames_seen = 0;
  for (const std::string& call : fake.calls) {
    if (call == "PresentFrame" && ++frames_seen == 3) break;
    if (call == "BeginWindowMove") ++moves_before_second_idle_frame;
  }
  // Clicks at 1002, 1009, ... 1044, then two due at 1051 (1051 itself is on the 7 ms grid).
  EXPECT_EQ(moves_before_second_idle_frame, 9);
  EXPECT_EQ(CountCalls("BeginWindowMove"), 24);
}

}  // namespace
