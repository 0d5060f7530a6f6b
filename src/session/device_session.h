// The device session: everything the desktop does with the handheld while it
// still runs its operating system, through the remote API, the process seam
// and the settings store, and the record that lets an interrupted update
// resume. Pages and the Wait box are asked of the front end (FlowUi).
//
// One DeviceSession per process: it holds the one RapiInitRecord. Who opens
// and closes the remote-API connection:
// - the main flow calls requestConnection() (one initEx, result not examined)
//   before probeDeviceConnection, which waits up to 3000 ms for it and closes
//   it on its failure path; the main flow closes it at the switch-over;
// - readDeviceData opens it once and closes it at its end, also when the
//   data cannot be read (Error 101); another model leaves it open;
// - invokeWriteArea and setDeviceClock open it with up to five attempts
//   2000 ms apart (then go on regardless) and always close it;
// - after an update the main flow asks for it again (requestConnection);
//   setDeviceClockWhenConnected waits for it and closes it after the clock;
// - checkDevicePower uses the open connection and leaves it open; its poll
//   runs only while the Power warning page shows.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "flash/ui_seam.h"
#include "flash/wizard_state.h"
#include "platform/event.h"
#include "platform/process_control.h"
#include "platform/remote_api.h"
#include "platform/settings_store.h"
#include "session/session_constants.h"

namespace vk {

// The road the main flow takes when the handheld sits in its bootloader.
struct DeviceProbeRoads {
  // The bootloader probe (Part of the link opener): true when it answered.
  std::function<bool()> bootloaderAnswers;
  // The resume road; its result is probeDeviceConnection's.
  std::function<int()> resumeRoad;
};

// Windows family codes of getWindowsFamily.
enum WindowsFamily : int {
  kFamilyOther = 0,  // no version key, or a version matching nothing below: Toolhelp
  kFamilyNt5 = 1,    // "5.": PSAPI
  kFamilyNt4 = 2,    // "4." or "3.": window titles
};

// checkDevicePower results.
enum PowerCheck : int {
  kPowerCancelled = 0,
  kPowerGoOn = 1,
  kPowerUnreadable = 2,
};

class DeviceSession {
 public:
  DeviceSession(RemoteApi& rapi, SettingsStore& settings, ProcessControl& processes, FlowUi& ui,
                WizardState& state);
  ~DeviceSession();  // ends the power poll (sets its own stop) and joins it
  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;

  // Part of ActiveSync presence.
  bool checkActiveSyncVersion();
  int getWindowsFamily();
  void stopActiveSync();
  void terminateProcessByImageName(const std::string& name);
  void terminateProcessByWindowTitle(const std::string& title);
  void stopActiveSyncWindows();
  void restartActiveSync();

  // The main flow's one initEx before probeDeviceConnection.
  void requestConnection();
  // CeRapiUninit on behalf of the main flow.
  void closeConnection();
  // True when the requested connection came up within 3000 ms (only a
  // signalled event counts).
  bool connectionUp();
  // 1: the handheld answered over the remote API (the settings are deleted
  // and its data read); the resume road's result when it sits in its
  // bootloader; 0 when the run ends (Error 101 shown).
  int probeDeviceConnection(const DeviceProbeRoads& roads);

  // Library deployment and invocation.
  int copyFileToDevice(const std::string& desktopPath, const std::u16string& handheldPath);
  int readDeviceData();
  int invokeWriteArea();
  // 1 when SetSysTime ran on the handheld, 0 when it could not be run.
  int setDeviceClock();
  // Waits up to `waitMs` (nominal) for the connection asked for with
  // requestConnection, sets the clock and closes the connection; false
  // (said on the debug output) when either failed.
  bool setDeviceClockWhenConnected(uint32_t waitMs);
  int checkDevicePower();
  // Ends the Power warning page's poll now and waits for it (the page's end
  // does; stopRequested ends it too; the session's end always does).
  void stopPowerPoll();

  // Persisted settings.
  void saveFlashSettings();
  int loadFlashSettings();
  void deleteFlashSettings();

  // What the desktop's clock gives setDeviceClock (replaceable in tests).
  void setClockSource(std::function<std::vector<uint8_t>()> source) {
    clockSource_ = std::move(source);
  }

  const RapiInitRecord& initRecord() const { return initRecord_; }

 private:
  // Up to five initEx attempts, 2000 ms apart; then on regardless.
  void initWithRetries();
  RapiResult initOnce();
  // `library` from the work directory to \Windows; 0 when its desktop path
  // does not fit kMaxPath.
  int copyLibrary(const char* library);
  int deviceDataUnreadable();
  bool readPower(PowerStatus* status);
  void startPowerPoll();
  bool powerPollShouldEnd() const;

  RemoteApi& rapi_;
  SettingsStore& settings_;
  ProcessControl& processes_;
  FlowUi& ui_;
  WizardState& state_;
  RapiInitRecord initRecord_;
  std::function<std::vector<uint8_t>()> clockSource_;
  std::thread powerPoll_;
  std::atomic<bool> endPowerPoll_{false};
  Event powerPollWake_;  // ends the poll's pause when the page ends
};

}  // namespace vk
