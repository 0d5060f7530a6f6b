// Options and seams of the commands that reach the handheld while it runs
// its operating system (the remote API) or keep the resume record.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <string>

#include "flash/ui_seam.h"
#include "flash/wizard_state.h"
#include "platform/process_control.h"
#include "platform/remote_api.h"
#include "platform/settings_store.h"
#include "session/device_session.h"

namespace vk::cli {

struct SessionArgs {
  std::string rapi;     // "HOST:PORT"; empty: VK_RAPI
  std::string workDir;  // where the handheld libraries are; empty: current directory
};

// --rapi and --work-dir.
void addSessionOptions(CLI::App* command, SessionArgs& args);

// The platform's seams and one device session over them.
class CliSession {
 public:
  CliSession(const SessionArgs& args, FlowUi& ui, WizardState& state);
  DeviceSession& session() { return session_; }
  // The connection requested and up within its wait; on false the
  // connection is closed again.
  bool connect();

 private:
  std::unique_ptr<RemoteApi> rapi_;
  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<ProcessControl> processes_;
  DeviceSession session_;
};

}  // namespace vk::cli
