#include "operations/bootloader_probe.h"

#include <chrono>
#include <memory>
#include <string_view>
#include <thread>

#include "flash/protocol.h"
#include "platform/clock.h"

namespace vk {
namespace {

constexpr size_t kReceiveChunk = 256;
// More than an echo and a few stray lines: a port that chatters is not it.
constexpr size_t kMaxReceived = 4096;

bool echoesPortTest(const LinkOptions& options, const PortChoice& choice, uint32_t limitMs) {
  std::unique_ptr<SerialPort> port = options.makePort();
  if (port->open(choice.name) != PortStatus::ok) return false;
  std::string_view line = portTestLineFor(choice);
  bool answered = false;
  if (port->write(reinterpret_cast<const uint8_t*>(line.data()), line.size())) {
    auto deadline = std::chrono::steady_clock::now() + scaled(limitMs);
    std::string received;
    while (!answered && received.size() < kMaxReceived &&
           std::chrono::steady_clock::now() < deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // waitForInput scales its limit itself: give it the nominal rest.
      uint32_t nominal = static_cast<uint32_t>(left.count() / std::max(timeScale(), 1e-6)) + 1;
      if (port->waitForInput(nominal) != InputState::ready) break;
      uint8_t chunk[kReceiveChunk];
      int got = port->readBytes(chunk, sizeof chunk);
      if (got < 0) break;
      received.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(got));
      answered = received.find(protocol::kPortTest) != std::string::npos;
    }
  }
  port->close();
  return answered;
}

}  // namespace

std::optional<std::string> findWaitingBootloader(const LinkOptions& options, uint32_t limitMs) {
  std::vector<char> answered(options.ports.size(), 0);
  std::vector<std::thread> probes;
  for (size_t i = 0; i < options.ports.size(); ++i) {
    probes.emplace_back(
        [&, i] { answered[i] = echoesPortTest(options, options.ports[i], limitMs); });
  }
  for (std::thread& probe : probes) probe.join();
  for (size_t i = 0; i < options.ports.size(); ++i) {
    if (answered[i]) return options.ports[i].name;
  }
  return std::nullopt;
}

}  // namespace vk
