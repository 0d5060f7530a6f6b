// The handheld while it runs its operating system, and the desktop's
// synchronisation service around it, as the wizard's flow sees them: device
// data, power status, the jump-code library that reboots the handheld into
// its bootloader, and the resume record kept in memory.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "wizard/device_session.h"

namespace vk::testing {

// The persisted resume record ("Flash" and "FlashFile" are what the flow
// reads back).
struct ResumeRecord {
  uint32_t flash = 0;
  std::optional<std::string> flashFile;
  std::string modelId;
  std::string languageName;
};

class FakeHandheldOs : public DeviceSession {
 public:
  bool activeSyncCurrent = true;
  bool remoteAnswers = true;  // the remote-API session comes up in time
  std::optional<DeviceData> deviceData = DeviceData{"Zq Lumo q7150", "1.00.00", "ENG", false, 4};
  // AC line statuses of successive queries (nothing: the query fails); the
  // last one repeats.
  std::deque<std::optional<uint8_t>> power{uint8_t{1}};
  // Runs when the jump-code library reboots the handheld into its bootloader.
  std::function<void()> onWriteArea;
  std::optional<ResumeRecord> record;

  bool checkActiveSyncVersion() override { return activeSyncCurrent; }
  bool loadFlashSettings(WizardState& state) override;
  void saveFlashSettings(const WizardState& state, const std::string& languageName) override;
  void deleteFlashSettings() override;
  void beginRemoteSession() override { ++remoteBegins; }
  bool waitRemoteSession(uint32_t) override { return remoteAnswers; }
  void endRemoteSession() override { ++remoteEnds; }
  std::optional<DeviceData> readDeviceData() override;
  void invokeWriteArea() override;
  void setDeviceClock() override { ++clockSets; }
  std::optional<uint8_t> readAcLineStatus() override;
  void stopActiveSync() override { ++activeSyncStops; }
  void restartActiveSync() override { ++activeSyncRestarts; }

  std::atomic<int> remoteBegins{0}, remoteEnds{0}, deviceDataReads{0}, writeAreaRuns{0};
  std::atomic<int> clockSets{0}, activeSyncStops{0}, activeSyncRestarts{0};
  std::atomic<int> saves{0}, deletes{0}, powerQueries{0};

 private:
  std::mutex mutex_;
};

}  // namespace vk::testing
