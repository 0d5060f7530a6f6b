// The wizard's handheld session on the device-session layer: the flow's
// requests become calls of the session's operations, and the pages the
// session asks for (Errors 101 and 117, the Wait box) go to the page host.
#pragma once

#include <memory>
#include <mutex>

#include "flash/ui_seam.h"
#include "platform/process_control.h"
#include "platform/remote_api.h"
#include "platform/settings_store.h"
#include "session/device_session.h"
#include "wizard/device_session.h"
#include "wizard/page_contents.h"
#include "wizard/page_host.h"

namespace vk {

// The session's front end: its pages through the wizard's page host.
class SessionPages : public FlowUi {
 public:
  SessionPages(PageHost& host, const PageContents& contents) : host_(host), contents_(contents) {}

  void showErrorPage(ErrorPage page) override;
  void requestClose() override { host_.endRun(); }
  void showWaitBox() override { host_.showWaitBox(contents_.waitBox()); }
  void closeWaitBox() override { host_.closeWaitBox(); }
  std::string uiText(int stringId) const override { return contents_.text(stringId); }

 private:
  PageHost& host_;
  const PageContents& contents_;
};

class SessionBridge : public HandheldSession {
 public:
  SessionBridge(RemoteApi& rapi, SettingsStore& settings, ProcessControl& processes, PageHost& host,
                const PageContents& contents);

  // The run's state, which the session reads and fills; before any call.
  void bind(WizardState& state);

  bool checkActiveSyncVersion() override { return session_->checkActiveSyncVersion(); }
  bool loadFlashSettings(WizardState& state) override;
  void saveFlashSettings(const WizardState& state, const std::string& languageName) override;
  void deleteFlashSettings() override { session_->deleteFlashSettings(); }
  void beginRemoteSession() override { session_->requestConnection(); }
  bool waitRemoteSession(uint32_t ms) override;
  void endRemoteSession() override { session_->closeConnection(); }
  std::optional<DeviceData> readDeviceData() override;
  void invokeWriteArea() override { session_->invokeWriteArea(); }
  void setDeviceClock() override { session_->setDeviceClock(); }
  std::optional<uint8_t> readAcLineStatus() override;
  void stopActiveSync() override { session_->stopActiveSync(); }
  void restartActiveSync() override { session_->restartActiveSync(); }

 private:
  RemoteApi& rapi_;
  // The power reads of the flow and of the Power warning page's poll each
  // open and close their own connection, one at a time.
  std::mutex powerReads_;
  SettingsStore& settings_;
  ProcessControl& processes_;
  SessionPages pages_;
  WizardState* state_ = nullptr;
  std::unique_ptr<DeviceSession> session_;
};

}  // namespace vk
