#include "cli/system_data.h"

#include "operations/printable.h"
#include "session/session_constants.h"

namespace vk::cli {

std::string readDeviceDataSaying(CliSession& cli, const SystemUi& ui, const WizardState& state) {
  if (cli.session().readDeviceData()) return {};
  if (ui.page() == ErrorPage::invalidModel) {
    return "the handheld is not a Zq Lumo q7150 (it reports \"" + printable(state.device.modelId) +
           "\")";
  }
  return std::string(session::kDeviceDataLibrary) +
         " did not run on the handheld, or its answer could not be read";
}

}  // namespace vk::cli
