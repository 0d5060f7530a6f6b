// The ports the link would try, in its order, with the kind each is taken as
// and whether it can be opened right now (and if not, why).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/port_diagnosis.h"
#include "flash/bootloader_link.h"

namespace vk::cli {

struct PortLine {
  PortChoice choice;
  bool openable = false;
  PortReason reason;  // why it cannot be opened; empty when it can
};

// Opens and closes each port once; `facts` tells about a port that failed.
std::vector<PortLine> listPorts(
    const LinkOptions& options,
    const std::function<PortFacts(const std::string&)>& facts = probePort);

const char* linkKindName(LinkKind kind);

}  // namespace vk::cli
