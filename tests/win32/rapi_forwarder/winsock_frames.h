// Frames of the remote-API wire protocol (platform/rapi_wire.h) over a
// Winsock TCP connection: the test rapi.dll's side, and the fake handheld
// that tests run against it.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vk::wire {

// Starts Winsock for this process (once; later calls only report the result).
bool startWinsock();

// A TCP connection to "HOST:PORT" (IPv4), or INVALID_SOCKET.
SOCKET connectToEndpoint(const std::string& endpoint);

// Sends a whole frame (from Writer::finish); false when the peer is gone.
bool sendFrameOn(SOCKET socket, const std::vector<uint8_t>& frame);

// The body of the next frame, or nothing when the peer closed, the length is
// out of range or no whole frame came within `timeoutMs`.
std::optional<std::vector<uint8_t>> receiveFrameOn(SOCKET socket, DWORD timeoutMs);

}  // namespace vk::wire
