#include "cli/link_args.h"

#include "cli/common_options.h"
#include "platform/clock.h"
#include "platform/debug_out.h"

namespace vk::cli {

void addLinkOptions(CLI::App* command, LinkArgs& args) {
  command
      ->add_option("--port", args.ports,
                   "Port to try (repeatable); the eight attempts cycle through them")
      ->type_name("PORT")
      ->check(kNotEmpty)
      ->allow_extra_args(false);
  CLI::Option* usb =
      command->add_flag("--usb", args.usb, "The given ports are the USB link (not a serial cable)");
  command
      ->add_flag("--serial", args.serial,
                 "The given ports are a serial cable or cradle (also on a USB-serial adapter)")
      ->excludes(usb);
  command->add_flag("-v,--verbose", args.verbose, "Print the engine's diagnostic texts on stderr");
  command
      ->add_option("--time-scale", args.timeScale,
                   "Scale every pause and time-out by this factor (testing)")
      ->type_name("FACTOR")
      ->check(kPositiveFactor);
}

LinkOptions prepareLink(const LinkArgs& args) {
  setPlatformDebugVerbose(args.verbose);
  if (args.timeScale > 0) setTimeScale(args.timeScale);
  LinkOptions options;
  if (!args.ports.empty()) {
    options.ports.clear();
    for (const std::string& name : args.ports) {
      PortChoice choice = portChoiceFor(name);
      if (args.usb) choice.kind = LinkKind::usb;
      if (args.serial) choice.kind = LinkKind::serial;
      options.ports.push_back(choice);
    }
  }
  return options;
}

std::string portList(const LinkOptions& options) {
  std::string text;
  for (const PortChoice& choice : options.ports) {
    if (!text.empty()) text += ", ";
    text += choice.name;
  }
  return text.empty() ? "(none found)" : text;
}

}  // namespace vk::cli
