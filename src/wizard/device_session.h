// What the wizard's flow asks of the handheld while it runs its operating
// system (through the synchronisation service) and of the desktop around it:
// the service's version and processes, the remote-API session, the device
// data, the handheld libraries it runs and the persisted resume settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "flash/wizard_state.h"

namespace vk {

// The handheld's answer to the device-data query, as read from its reply.
struct DeviceData {
  std::string modelId;
  std::string romVersion;
  std::string languageCode;
  bool serialLink = true;  // the model slot names a serial link
  uint8_t flashSizeMB = 0;
};

class DeviceSession {
 public:
  virtual ~DeviceSession() = default;

  // True when the installed synchronisation service is version 3.5 or later.
  virtual bool checkActiveSyncVersion() = 0;

  // The resume record: fills state.imagePath and state.rememberedImage when
  // it names an image; true when an update was interrupted.
  virtual bool loadFlashSettings(WizardState& state) = 0;
  // Marks an update in progress (identity, link kind, image path, and the
  // handheld language's display name).
  virtual void saveFlashSettings(const WizardState& state, const std::string& languageName) = 0;
  virtual void deleteFlashSettings() = 0;

  // The remote-API session: begun asynchronously, awaited, ended.
  virtual void beginRemoteSession() = 0;
  virtual bool waitRemoteSession(uint32_t ms) = 0;
  virtual void endRemoteSession() = 0;

  // Runs the device-data library on the handheld; nothing when it failed.
  virtual std::optional<DeviceData> readDeviceData() = 0;
  // Runs the jump-code library: the handheld reboots into its bootloader.
  virtual void invokeWriteArea() = 0;
  // Sets the handheld's clock and time zone from the desktop's.
  virtual void setDeviceClock() = 0;
  // The AC line status of a fresh power query; nothing when it failed.
  virtual std::optional<uint8_t> readAcLineStatus() = 0;

  // Stops and restarts the synchronisation service's desktop processes.
  virtual void stopActiveSync() = 0;
  virtual void restartActiveSync() = 0;
};

}  // namespace vk
