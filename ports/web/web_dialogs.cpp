// The save dialog and the error box are the page's own, drawn over the set; the UI thread
// waits for their answer as it would for a modal dialog, and the canvas keeps its picture.
//
// A page cannot write a file where it likes: a saved sound is offered as a download named as
// the dialog says, and the browser puts it where its downloads go (asking, if the user has it
// ask). So the output collects the WAV bytes and the commit hands them to the page.
#include <emscripten/emscripten.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "ports/web/web_page.h"

namespace {

struct DialogAnswer {
  std::mutex lock;                  // guards the rest
  std::condition_variable arrived;  // signalled when the page answers
  bool answered = false;            // the page has answered the dialog open now
  bool confirmed = false;           // with OK
  std::string name;                 // the name it confirmed, UTF-8
};

DialogAnswer answer;

void ExpectAnswer() {
  std::lock_guard<std::mutex> hold(answer.lock);
  answer.answered = false;
  answer.confirmed = false;
  answer.name.clear();
}

void WaitForAnswer() {
  std::unique_lock<std::mutex> hold(answer.lock);
  answer.arrived.wait(hold, [] { return answer.answered; });
}

char* CopyString(const std::string& text) { return WebPageString(text.c_str()); }

bool HasExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 && dot + 1 < name.size();
}

}  // namespace

char* WebPageString(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

struct SaveOutput {
  std::string name;                 // the download's name
  std::vector<std::uint8_t> bytes;  // everything written
};

// The browser makes its download's name safe for the system it runs on.
std::string RefusedFileName(const std::filesystem::path&) { return {}; }

bool ShowSaveDialog(SaveDialogSettings* settings) {
  ExpectAnswer();
  char* offered = CopyString(settings->path.filename().u8string());
  if (offered == nullptr) return false;
  WebPageSaveDialog(settings->title,
                    settings->filter_count > 0 ? settings->filters[0].description : "", offered);
  WaitForAnswer();
  if (!answer.confirmed) return false;
  std::string name = answer.name;
  if (settings->default_extension != nullptr && !HasExtension(name)) {
    name += ".";
    name += settings->default_extension;
  }
  // The page cannot tell whether its downloads folder holds this name already: the browser
  // keeps both, renaming the new one, so there is nothing to ask.
  settings->path = std::filesystem::u8path(name);
  return true;
}

void ShowErrorBox(const char* caption, const char* text) {
  ExpectAnswer();
  WebPageErrorBox(caption, text);
  WaitForAnswer();
}

void ShowInformationBox(const char* caption, const char* text) {
  ExpectAnswer();
  WebPageInformationBox(caption, text);
  WaitForAnswer();
}

SaveOutput* OpenSaveOutput(const std::filesystem::path& target) {
  const std::string name = target.filename().u8string();
  if (name.empty()) return nullptr;
  auto* output = new SaveOutput;
  output->name = name;
  return output;
}

bool WriteSaveOutput(SaveOutput* output, const std::uint8_t* bytes, std::size_t size) {
  output->bytes.insert(output->bytes.end(), bytes, bytes + size);
  return true;
}

bool FinishSaveOutput(SaveOutput*) { return true; }

bool CommitSaveOutput(SaveOutput* output) {
  auto* bytes = static_cast<std::uint8_t*>(std::malloc(output->bytes.size()));
  char* name = CopyString(output->name);
  const auto size = static_cast<std::uint32_t>(output->bytes.size());
  if (bytes != nullptr) std::memcpy(bytes, output->bytes.data(), size);
  delete output;
  if (bytes == nullptr || name == nullptr) {
    std::free(bytes);
    std::free(name);
    return false;
  }
  // The page frees both once the browser has the download.
  WebPageDownload(bytes, size, name);
  return true;
}

void AbandonSaveOutput(SaveOutput* output) { delete output; }

// The page keeps no files to read back.
bool ReadFileOfSize(const std::filesystem::path&, std::size_t, std::vector<std::uint8_t>*) {
  return false;
}

extern "C" {

// The page's answer to the save dialog (`name`, UTF-8, when `confirmed`) or to the error box.
EMSCRIPTEN_KEEPALIVE void WebDialogAnswer(int confirmed, const char* name) {
  {
    std::lock_guard<std::mutex> hold(answer.lock);
    answer.answered = true;
    answer.confirmed = confirmed != 0;
    answer.name = name != nullptr ? name : "";
  }
  answer.arrived.notify_one();
}

}  // extern "C"
