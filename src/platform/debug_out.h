// The one sink for the engine's fixed diagnostic texts ("\r\n Write file
// Error! \r\n", ...). Windows: OutputDebugStringA. POSIX: written to stderr
// when verbose output is on. Tests install a capture.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vk {

using DebugSink = std::function<void(std::string_view)>;

void debugOut(std::string_view text);

// Replaces the sink; returns the previous one. An empty sink restores the
// platform's own.
DebugSink setDebugSink(DebugSink sink);

// Platform sink: OutputDebugStringA on Windows; stderr on POSIX when enabled.
void platformDebugOut(std::string_view text);
void setPlatformDebugVerbose(bool on);

}  // namespace vk
