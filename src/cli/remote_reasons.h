// Why a handheld that runs its system was not reached over the remote API,
// one sentence per cause: no remote API named, one named that did not
// connect, or a handheld that already waits in its bootloader.
#pragma once

#include <optional>
#include <string>

#include "cli/session_args.h"
#include "flash/bootloader_link.h"

namespace vk::cli {

// True when --rapi or VK_RAPI names a remote API.
bool remoteApiNamed(const SessionArgs& args);

// Empty, or why --rapi (or VK_RAPI) cannot name a remote API (a usage error).
std::string endpointProblem(const SessionArgs& args);

// The sentence for a connection that did not come up, when no bootloader
// answers on the link either.
std::string noConnectionSentence(const SessionArgs& args);

// The sentence for a handheld found waiting in its bootloader on `port`.
std::string waitingInBootloaderSentence(const std::string& port);

// Looks on `ports` for a bootloader that answers (a handheld switched over
// already); its port, or nothing.
std::optional<std::string> bootloaderAlreadyWaiting(const LinkOptions& ports);

}  // namespace vk::cli
