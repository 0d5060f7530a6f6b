// The remote API through a named library: the programs load "rapi.dll" (the
// synchronisation service's, or the test forwarder beside them), tests also
// name a library that is missing or lacks an entry point.
#pragma once

#include <memory>
#include <string>

#include "platform/remote_api.h"

namespace vk::win32 {

// The library the programs load, by name, from the usual search path.
constexpr const char* kRapiLibraryName = "rapi.dll";

// Loads `library` at once. When it cannot be loaded or lacks one of the
// entry points, the reason goes to the debug output once, and every call
// fails as with a handheld that never connects: initEx returns kRapiFail,
// no connection is ever signalled, and the error calls return
// ERROR_MOD_NOT_FOUND or ERROR_PROC_NOT_FOUND.
std::unique_ptr<RemoteApi> makeLibraryRemoteApi(const std::string& library);

}  // namespace vk::win32
