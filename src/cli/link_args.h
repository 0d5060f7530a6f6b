// Options shared by the commands that open the bootloader link.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "flash/bootloader_link.h"

namespace vk::cli {

struct LinkArgs {
  std::vector<std::string> ports;
  bool usb = false;     // the given ports are the handheld's USB link
  bool serial = false;  // the given ports are a serial cable (or cradle)
  bool verbose = false;
  double timeScale = 0;
};

void addLinkOptions(CLI::App* command, LinkArgs& args);

// Applies --verbose and --time-scale, and returns the ports to try.
LinkOptions prepareLink(const LinkArgs& args);

// "COM1, COM2" for messages.
std::string portList(const LinkOptions& options);

}  // namespace vk::cli
