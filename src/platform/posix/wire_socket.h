// Frames of the remote-API wire protocol (platform/rapi_wire.h) over a
// connected POSIX socket, shared by the desktop's client and the virtual
// handheld.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vk::wire {

// Sends a whole frame (from Writer::finish); false when the peer is gone.
bool sendFrame(int fd, const std::vector<uint8_t>& frame);

// The body of the next frame, or nothing when the peer closed, the frame's
// length is out of range, or no whole frame came within `timeoutMs` of wall
// time (negative: no limit). A readable `wakeFd` also ends the wait.
std::optional<std::vector<uint8_t>> receiveFrame(int fd, int timeoutMs, int wakeFd = -1);

// A TCP connection to "HOST:PORT" (IPv4), or -1.
int connectTo(const std::string& endpoint);

}  // namespace vk::wire
