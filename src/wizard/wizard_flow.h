// The update wizard's flow: the chain of pages and the checks between them,
// from the synchronisation service's version gate to the Completion page or
// the one error page that ends the run. Runs on the caller's thread (the
// main window's creation) and ends with PageHost::endRun().
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "flash/bootloader_link.h"
#include "flash/flash_engine.h"
#include "flash/wizard_state.h"
#include "session/device_session.h"
#include "ui/page_host.h"
#include "wizard/flow_front_end.h"
#include "wizard/page_contents.h"
#include "wizard/ui_strings.h"

namespace vk {

// Nominal pauses of the flow, in milliseconds.
constexpr uint32_t kRemoteSessionWaitMs = 3000;
constexpr uint32_t kAfterRemoteSessionEndMs = 1500;
constexpr uint32_t kResumeBeforeConfirmMs = 2000;
constexpr uint32_t kResumeBeforeProgressMs = 1000;
constexpr uint32_t kResumeAfterFinishMs = 1000;
constexpr uint32_t kResumeWorkerPauseMs = 5000;
// How long the handheld may take to start its new system and connect again
// before its clock is given up.
constexpr uint32_t kReconnectWaitMs = 60000;

constexpr char kDocumentationProgram[] = "wordpad.exe";
constexpr char kDocumentationFile[] = "readme.doc";

struct WizardConfig {
  std::string workDirectory;
  LinkOptions link;  // the ports the bootloader link tries
};

// The platform seams the device session works through.
struct SessionSeams {
  RemoteApi& rapi;
  SettingsStore& settings;
  ProcessControl& processes;
};

class WizardFlow {
 public:
  WizardFlow(PageHost& host, const UiStrings& strings, SessionSeams seams, WizardConfig config);
  ~WizardFlow();
  WizardFlow(const WizardFlow&) = delete;
  WizardFlow& operator=(const WizardFlow&) = delete;

  // The whole run.
  void run();

  WizardState& state() { return state_; }

 private:
  enum class Step {
    welcome,
    preparation,
    probe,
    deviceInfo,
    updateRoad,
    fileRoad,
    confirm,
    ready,
    powerGate,
    switchOver,
    resume,
    end,
  };
  using Handler = Step (WizardFlow::*)();
  static const std::array<Handler, 11> kHandlers;

  // Pages and checks of the normal road (normal_road.cpp).
  Step welcome();
  Step preparation();
  Step deviceInfo();
  Step confirm();
  Step ready();
  // Device probe (device_probe.cpp).
  Step probe();
  // The image roads (image_roads.cpp).
  Step updateRoad();
  Step fileRoad();
  Step checkChosenImage(bool compareLanguage);
  Step checkImageSize();
  // Power gate, switch-over, progress and completion (switch_over.cpp).
  Step powerGate();
  Step switchOver();
  int runProgress(std::function<void()> worker);
  void showCompletion();
  // The resume road (resume_road.cpp).
  Step resume();
  bool takeResumeImage();
  bool findWorkDirectoryImage();
  bool verifyResumeImage();
  void resumeWorker();
  Step resumeFinish(int result);

  Step fail(int errorNumber);
  void openDocumentation();
  static bool documentationPresent(const DocumentationLaunch& launch);

  PageHost& host_;
  const UiStrings& strings_;
  WizardConfig config_;
  WizardState state_;
  PageContents contents_;
  FlowFrontEnd frontEnd_;
  DeviceSession session_;
  std::unique_ptr<FlashEngine> engine_;

  bool confirmBackEnabled_ = true;
  bool deviceInfoSeen_ = false;   // Back from Device information: no second probe
  bool resumeRoadTaken_ = false;  // the probe found the handheld in its bootloader
};

}  // namespace vk
