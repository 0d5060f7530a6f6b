#include "native/scripted_page_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "wizard/power_poller.h"

namespace vk::testing {
namespace {

// Wall-clock limits of the scripted user (far above any scaled wait).
constexpr auto kProgressLimit = std::chrono::seconds(120);
constexpr auto kPowerNextLimit = std::chrono::seconds(10);
constexpr auto kPowerNextRetry = std::chrono::milliseconds(5);

class RecordingDisplay : public ProgressDisplay {
 public:
  RecordingDisplay(std::mutex& mutex, std::condition_variable& ended, ProgressRecord& record,
                   bool& showing)
      : mutex_(mutex), ended_(ended), record_(record), showing_(showing) {}
  void resetBar(uint32_t maximum) override {
    std::lock_guard<std::mutex> lock(mutex_);
    record_.resets.push_back(maximum);
  }
  void setPercent(int percent) override {
    std::lock_guard<std::mutex> lock(mutex_);
    record_.percents.push_back(percent);
  }
  void hide() override {
    std::lock_guard<std::mutex> lock(mutex_);
    record_.hidden = true;
  }
  void end(int result) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!showing_) return;
      showing_ = false;
      record_.result = result;
    }
    ended_.notify_all();
  }

 private:
  std::mutex& mutex_;
  std::condition_variable& ended_;
  ProgressRecord& record_;
  bool& showing_;
};

}  // namespace

void ScriptedPageHost::script(int page, std::vector<PageChoice> choices) {
  std::lock_guard<std::mutex> lock(mutex_);
  choices_[page] = {choices.begin(), choices.end()};
}

void ScriptedPageHost::record(const std::string& name, const PageContent& content) {
  std::lock_guard<std::mutex> lock(mutex_);
  shown_.push_back({name, content});
}

PageChoice ScriptedPageHost::answer(const std::string& name, const PageContent& content) {
  record(name, content);
  std::lock_guard<std::mutex> lock(mutex_);
  std::deque<PageChoice>& queue = choices_[content.page];
  if (queue.empty()) return content.page == kPageDeviceInfo ? PageChoice::update : PageChoice::next;
  PageChoice choice = queue.front();
  queue.pop_front();
  return choice;
}

PageChoice ScriptedPageHost::showWelcome(const WelcomePage& page) {
  if (pressDocumentation) page.openDocumentation();
  return answer("welcome", page.content);
}

PageChoice ScriptedPageHost::showPreparation(const PreparationPage& page) {
  return answer("preparation", page);
}

PageChoice ScriptedPageHost::showDeviceInfo(const PageContent& page) {
  return answer("device info", page);
}

PageChoice ScriptedPageHost::showConfirm(const PageContent& page) {
  return answer("confirm", page);
}

PageChoice ScriptedPageHost::showReady(const PageContent& page) {
  return answer("ready", page);
}

// Next is pressed once the poller has enabled it, and again until the page
// accepts it.
PageChoice ScriptedPageHost::showPowerWarning(const PowerWarningPage& page) {
  std::atomic<bool> nextEnabled{false};
  PowerPoller poller(page.pollPower, [&](bool enabled) {
    nextEnabled = enabled;
    std::lock_guard<std::mutex> lock(mutex_);
    powerNextStates_.push_back(enabled);
  });
  PageChoice choice = answer("power warning", page.content);
  if (onPowerWarning) onPowerWarning();
  if (choice != PageChoice::next) return choice;
  auto deadline = std::chrono::steady_clock::now() + kPowerNextLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (nextEnabled && page.nextEndsPage()) return PageChoice::next;
    std::this_thread::sleep_for(kPowerNextRetry);
  }
  ADD_FAILURE() << "the Power warning page never enabled Next";
  return PageChoice::cancel;
}

std::optional<std::string> ScriptedPageHost::chooseImageFile(const FileDialog& dialog) {
  std::lock_guard<std::mutex> lock(mutex_);
  fileDialogs_.push_back(dialog);
  shown_.push_back({"open file", {}});
  if (fileChoices.empty()) return std::nullopt;
  std::optional<std::string> chosen = fileChoices.front();
  fileChoices.pop_front();
  return chosen;
}

int ScriptedPageHost::showProgress(const ProgressPage& page) {
  record("progress", page.content);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    progress_ = {};
    progressShowing_ = true;
  }
  RecordingDisplay display(mutex_, progressEnded_, progress_, progressShowing_);
  page.start(display);
  std::unique_lock<std::mutex> lock(mutex_);
  if (!progressEnded_.wait_for(lock, kProgressLimit, [this] { return !progressShowing_; })) {
    ADD_FAILURE() << "the Progress page never ended";
  }
  return progress_.result;
}

PageChoice ScriptedPageHost::showCompletion(const PageContent& page) {
  return answer("completion", page);
}

void ScriptedPageHost::showError(const ErrorPageContent& page) {
  record("error " + std::to_string(page.number), page.content);
  std::lock_guard<std::mutex> lock(mutex_);
  errors_.push_back(page);
  if (progressShowing_ && !progress_.hidden) ++errorsBesideProgress_;
}

void ScriptedPageHost::showWaitBox(const PageContent& box) {
  record("wait box", box);
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_FALSE(waitBoxShowing_) << "a second Wait box";
  waitBoxShowing_ = true;
}

void ScriptedPageHost::closeWaitBox() {
  std::lock_guard<std::mutex> lock(mutex_);
  waitBoxShowing_ = false;
}

bool ScriptedPageHost::launchDocumentation(const DocumentationLaunch& launch) {
  std::lock_guard<std::mutex> lock(mutex_);
  launches_.push_back(launch);
  return documentationStarts;
}

void ScriptedPageHost::showDocumentationFailure(const DocumentationLaunch&) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++documentationFailures_;
}

void ScriptedPageHost::endRun() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++endRuns_;
}

std::vector<std::string> ScriptedPageHost::trail() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  for (const ShownPage& page : shown_) names.push_back(page.name);
  return names;
}

PageContent ScriptedPageHost::page(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
    if (it->name == name) return it->content;
  }
  ADD_FAILURE() << "no page " << name << " was shown";
  return {};
}

std::vector<ErrorPageContent> ScriptedPageHost::errors() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return errors_;
}

ProgressRecord ScriptedPageHost::progress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return progress_;
}

std::vector<FileDialog> ScriptedPageHost::fileDialogs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fileDialogs_;
}

std::vector<DocumentationLaunch> ScriptedPageHost::launches() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return launches_;
}

int ScriptedPageHost::documentationFailures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return documentationFailures_;
}

int ScriptedPageHost::errorsBesideProgress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return errorsBesideProgress_;
}

int ScriptedPageHost::endRuns() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return endRuns_;
}

bool ScriptedPageHost::waitBoxShowing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waitBoxShowing_;
}

std::vector<bool> ScriptedPageHost::powerNextStates() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return powerNextStates_;
}

std::string textOf(const PageContent& page, int control) {
  const std::string* text = page.textOf(control);
  return text ? *text : "<unset>";
}

bool buttonDisabled(const PageContent& page, int control) {
  for (const ButtonState& button : page.buttons) {
    if (button.control == control) return !button.enabled;
  }
  return false;
}

bool buttonHidden(const PageContent& page, int control) {
  for (const ButtonState& button : page.buttons) {
    if (button.control == control) return !button.visible;
  }
  return false;
}

std::optional<TextColour> colourOf(const PageContent& page, int control) {
  for (const ControlColour& colour : page.colours) {
    if (colour.control == control) return colour.colour;
  }
  return std::nullopt;
}

}  // namespace vk::testing
