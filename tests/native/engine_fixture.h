// An engine wired to the virtual handheld over a real pseudo-terminal, with
// a front end that records what the run showed.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "flash/flash_engine.h"
#include "flash/image_builder.h"
#include "platform/clock.h"
#include "platform/debug_out.h"
#include "sim/device_sim.h"

namespace vk::testing {

// Nominal times run at this fraction (a 10 s time-out takes 100 ms): short
// enough for a fast suite, long enough for a loaded machine. Sanitizer runs
// may raise it with VK_TEST_TIME_SCALE.
inline double engineTimeScale() {
  const char* text = std::getenv("VK_TEST_TIME_SCALE");
  double value = text ? std::atof(text) : 0.0;
  return value > 0.0 ? value : 0.01;
}

// A wall-clock duration in milliseconds, for readable comparisons.
template <typename Duration>
double wallMs(Duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

class RecordingUi : public FlowUi {
 public:
  void showErrorPage(ErrorPage page) override {
    std::lock_guard<std::mutex> lock(mutex);
    pages.push_back(page);
  }
  void requestClose() override {
    ++closeRequests;
    if (onClose) onClose();
  }
  void hideProgressPage() override { ++hideRequests; }
  std::vector<ErrorPage> shown() {
    std::lock_guard<std::mutex> lock(mutex);
    return pages;
  }
  std::mutex mutex;
  std::vector<ErrorPage> pages;
  std::atomic<int> closeRequests{0};
  std::atomic<int> hideRequests{0};
  std::function<void()> onClose;
};

class CountingObserver : public FlashObserver {
 public:
  void progress(int percent) override {
    std::lock_guard<std::mutex> lock(mutex);
    percents.push_back(percent);
  }
  std::mutex mutex;
  std::vector<int> percents;
};

inline int openDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setTimeScale(engineTimeScale());
    dir_ = std::filesystem::temp_directory_path() /
           ("vk-engine-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    previousSink_ = setDebugSink([this](std::string_view text) {
      std::lock_guard<std::mutex> lock(debugMutex_);
      debug_ += text;
      debugTimes_.push_back({std::string(text), std::chrono::steady_clock::now()});
    });
  }
  void TearDown() override {
    engine_.reset();
    sim_.reset();
    setDebugSink(previousSink_);
    std::filesystem::remove_all(dir_);
  }

  static sim::SimConfig simConfig() {
    sim::SimConfig config;
    config.flashBytes = 4u << 20;
    return config;
  }

  void startSim(sim::SimConfig config = simConfig()) {
    sim_ = std::make_unique<sim::DeviceSim>(std::move(config));
    ASSERT_TRUE(sim_->start());
  }

  std::string makeImage(uint64_t size, const std::string& name = "rom.nbf",
                        const std::string& language = "ENG") {
    ImageRecipe recipe;
    recipe.totalSize = size;
    recipe.languageCode = language;
    recipe.seed = size;
    std::string path = (dir_ / name).string();
    EXPECT_EQ(buildImage(path, recipe), BuildStatus::ok);
    return path;
  }

  LinkOptions linkOptions() const {
    LinkOptions options;
    options.ports = {{sim_->portPath(), LinkKind::usb}};
    return options;
  }

  void makeEngine() {
    engine_ = std::make_unique<FlashEngine>(state_, ui_, observer_);
    ui_.onClose = [this] { engine_->endProgressPage(kPageClosed); };
  }

  // The bootloader road: link, identity, check, download. Returns the page
  // result (or -1 when the link did not come up).
  int flash(const std::string& image) {
    state_.imagePath = image;
    makeEngine();
    if (!engine_->openBootloaderLink(linkOptions())) return -1;
    int result = engine_->runProgressPage([this] { engine_->runNormalWorker(); });
    engine_->shutdown();
    return result;
  }

  std::string debugText() {
    std::lock_guard<std::mutex> lock(debugMutex_);
    return debug_;
  }

  // When the engine first emitted the debug text `text` (nothing if never).
  std::optional<std::chrono::steady_clock::time_point> debugTime(std::string_view text) {
    std::lock_guard<std::mutex> lock(debugMutex_);
    for (const auto& [emitted, at] : debugTimes_) {
      if (emitted == text) return at;
    }
    return std::nullopt;
  }

  // When the handheld received the `nth` line (from 0) that contains `part`.
  std::optional<std::chrono::steady_clock::time_point> lineTime(const std::string& part,
                                                                size_t nth = 0) const {
    for (const sim::TimedLine& line : sim_->timedLines()) {
      if (line.bytes.find(part) == std::string::npos) continue;
      if (nth-- == 0) return line.receivedAt;
    }
    return std::nullopt;
  }

  // Command lines the handheld received that contain `part`.
  std::vector<std::string> linesWith(const std::string& part) const {
    std::vector<std::string> out;
    for (const std::string& line : sim_->commandLines()) {
      if (line.find(part) != std::string::npos) out.push_back(line);
    }
    return out;
  }

  std::filesystem::path dir_;
  WizardState state_;
  RecordingUi ui_;
  CountingObserver observer_;
  std::unique_ptr<sim::DeviceSim> sim_;
  std::unique_ptr<FlashEngine> engine_;
  DebugSink previousSink_;
  std::mutex debugMutex_;
  std::string debug_;
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> debugTimes_;
};

}  // namespace vk::testing
