// The virtual handheld while it runs its operating system: the remote-API
// side of the synchronisation service, on loopback TCP (platform/rapi_wire.h).
// It keeps the files copied into \Windows, runs the three libraries the
// desktop uses (GetDeviceData, SetSysTime, WriteArea), reports an AC line
// status, and can be told to refuse or fail.
//
// WriteArea drops the connection without a reply and calls the reboot
// callback; from then on the handheld sits in its bootloader: a new
// connection is accepted but never signalled, and every call fails, until
// the bootloader runs the written system (systemStarted).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vk::sim {

enum class CreateRefusal { none, alreadyExists, denied };

struct OsConfig {
  bool enabled = false;  // the handheld starts in its system, bootloader silent
  uint16_t port = 0;     // 0: any free port
  // The GetDeviceData reply's three slots.
  std::array<std::string, 3> deviceData = {"1.00.00 ENG", "Zq Lumo q7150", "64"};
  int acLineStatus = 1;  // 0, 1, 255; -1: the read fails
  CreateRefusal createRefusal = CreateRefusal::none;
  bool failInvoke = false;   // every CeRapiInvoke fails
  bool neverSignal = false;  // the connection is accepted but never comes up
};

class OsSide {
 public:
  OsSide(OsConfig config, std::function<void()> reboot);
  ~OsSide();  // stops
  OsSide(const OsSide&) = delete;
  OsSide& operator=(const OsSide&) = delete;

  bool start();  // listens on 127.0.0.1 and starts the server thread
  void stop();
  uint16_t port() const { return port_; }

  // A file on the handheld by its path (case ignored), or nothing.
  std::optional<std::vector<uint8_t>> file(const std::string& path) const;
  std::vector<std::vector<uint8_t>> clockInputs() const;  // every SetSysTime input
  int writeAreaCalls() const { return writeAreaCalls_.load(); }
  bool rebooted() const { return rebooted_.load(); }
  // The handheld runs its system again: connections come up as before.
  void systemStarted() { rebooted_ = false; }
  void setAcLineStatus(int status) { acLineStatus_ = status; }

  struct Connection;

 private:
  void serve();
  void serveConnection(int fd);
  void endConnections();

  OsConfig config_;
  std::function<void()> reboot_;
  int listener_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::vector<std::thread> connections_;  // one thread per desktop connection
  std::atomic<int> acLineStatus_;
  std::atomic<int> writeAreaCalls_{0};
  std::atomic<bool> rebooted_{false};

  friend struct Connection;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<uint8_t>> files_;  // lower-cased path
  std::vector<std::vector<uint8_t>> clockInputs_;
};

}  // namespace vk::sim
