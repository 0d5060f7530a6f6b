#include "cli/session_args.h"

#include "platform/file_system.h"

namespace vk::cli {

void addSessionOptions(CLI::App* command, SessionArgs& args) {
  command->add_option("--rapi", args.rapi,
                      "The handheld's remote API as HOST:PORT (default: the VK_RAPI variable)");
  command->add_option("--work-dir", args.workDir,
                      "Directory holding the handheld libraries (default: the current one)");
}

CliSession::CliSession(const SessionArgs& args, FlowUi& ui, WizardState& state)
    : rapi_(makePlatformRemoteApi(args.rapi)),
      settings_(makePlatformSettingsStore()),
      processes_(makePlatformProcessControl()),
      session_(*rapi_, *settings_, *processes_, ui, state) {
  state.workDirectory = args.workDir.empty() ? currentDirectory() : args.workDir;
}

bool CliSession::connect() {
  session_.requestConnection();
  if (session_.connectionUp()) return true;
  session_.closeConnection();
  return false;
}

}  // namespace vk::cli
