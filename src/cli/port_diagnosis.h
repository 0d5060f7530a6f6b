// Why a port attempt failed, in the user's words, and what to do about it.
// The engine reports how the attempt ended; the facts about the port's name
// (does it exist, is it a file, may this user open it) come from the OS side.
#pragma once

#include <string>

#include "flash/observer.h"

namespace vk::cli {

struct PortFacts {
  bool exists = true;
  bool regularFile = false;
  bool directory = false;
  bool permitted = true;  // this user may read and write it
  std::string group;      // the group that owns it, when known
};

// The OS side: what the file system says about `name`.
PortFacts probePort(const std::string& name);

struct PortReason {
  std::string reason;  // "does not exist"
  std::string advice;  // what to do, may be empty
};

PortReason explainAttempt(const LinkAttemptReport& report, const PortFacts& facts);

// "reason (advice)" or "reason".
std::string reasonText(const PortReason& reason);

}  // namespace vk::cli
