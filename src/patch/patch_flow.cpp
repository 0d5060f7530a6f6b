#include "patch/patch_flow.h"

#include "flash/ui_seam.h"
#include "patch/connect_types.h"
#include "patch/patch_tool.h"
#include "platform/clock.h"
#include "session/device_session.h"

namespace vk {
namespace {

// The session asks nothing of the patch tool's front end: its Wait box is
// the flow's, and its one page is shown by the flow.
class QuietSessionUi : public SilentUi {};

// "Same..." and "Empty..." leave the wizard to the end step; a repair
// starts it itself after "OK2".
bool endStepStartsWizard(PatchOutcome outcome) {
  return outcome == PatchOutcome::same || outcome == PatchOutcome::empty;
}

// The handheld runs its system and the remote API reached it: WriteArea
// restarts it into its bootloader. True when the bootloader answered.
bool throughRemoteApi(DeviceSession& session, PatchTool& tool, PatchEnvironment& environment) {
  session.invokeWriteArea();
  session.stopActiveSync();
  session.closeConnection();
  sleepMs(patch::kAfterRemoteApiEndMs);
  return tool.openLink(environment.ports, environment.makePort);
}

PatchOutcome checkOrRestore(PatchTool& tool, const PatchOptions& options) {
  if (!options.restoreFile.empty()) return tool.restoreBlock(options.restoreFile, options.force);
  return tool.checkLanguage(!options.dryRun);
}

}  // namespace

PatchRunResult runPatchFlow(PatchEnvironment& environment, PatchFrontEnd& frontEnd) {
  WizardState state;
  state.workDirectory = environment.workDirectory;
  QuietSessionUi sessionUi;
  DeviceSession session(environment.rapi, environment.settings, environment.processes, sessionUi,
                        state);
  PatchRunResult result;
  PatchTool::Hooks hooks;
  hooks.stopActiveSync = [&session] { session.stopActiveSync(); };
  hooks.afterUnlock = [&session, &environment](const PortChoice& port) {
    if (port.kind == LinkKind::serial && session.getWindowsFamily() == kFamilyNt4) {
      writeConnectTypes(environment.registry);
    }
  };
  hooks.startWizard = [&frontEnd] { frontEnd.startWizard(); };
  hooks.writeSection = environment.options.writeSection;
  hooks.progress = environment.options.progress;
  PatchTool tool(state, hooks);
  tool.patch().log.start(environment.workDirectory);
  session.requestConnection();

  frontEnd.showWaitBox();
  if (hooks.progress) hooks.progress->step(PatchStep::reachingHandheld);
  // On either road a link that did not open ends on the Error 101 page: a
  // check over a dead link would only run out its reads.
  bool throughSystem = session.connectionUp();
  if (throughSystem && !frontEnd.switchPossible()) {
    session.closeConnection();
    frontEnd.closeWaitBox();
    result.outcome = PatchOutcome::checkEnded;
    return result;
  }
  bool linked = throughSystem ? throughRemoteApi(session, tool, environment)
                              : tool.openLink(environment.ports, environment.makePort);
  if (!linked) {
    frontEnd.showConnectionError();
    session.closeConnection();
    frontEnd.closeWaitBox();
    return result;
  }
  result.portName = tool.link().portName();
  result.outcome = checkOrRestore(tool, environment.options);
  tool.shutdown();
  frontEnd.closeWaitBox();

  result.startWizard = endStepStartsWizard(result.outcome);
  result.identityLanguage = tool.identity().languageCode;
  result.oemLanguage = tool.patch().oemLanguage.get();
  result.savedBlockPath = tool.savedBlockPath();
  result.recoveryCommand = tool.recoveryCommand();
  return result;
}

}  // namespace vk
