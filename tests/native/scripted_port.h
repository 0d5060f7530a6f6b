// A serial port wrapped for tests: it records every write handed to it and
// can refuse chosen writes or act when a chosen write goes out.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/serial_port.h"

namespace vk::testing {

class ScriptedPort : public SerialPort {
 public:
  struct Script {
    // True for a write that must fail (the bytes are then not sent).
    std::function<bool(std::string_view)> failWrite;
    // Called with every write before it goes out.
    std::function<void(std::string_view)> beforeWrite;
    // True for a write after which the port closes (the handheld hung up).
    std::function<bool(std::string_view)> closeAfter;
  };
  static Script failing(std::function<bool(std::string_view)> when) {
    return {when, nullptr, nullptr};
  }
  static Script watching(std::function<void(std::string_view)> what) {
    return {nullptr, what, nullptr};
  }
  static Script closing(std::function<bool(std::string_view)> when) {
    return {nullptr, nullptr, when};
  }

  ScriptedPort(std::unique_ptr<SerialPort> inner, Script script, std::string* log)
      : inner_(std::move(inner)), script_(std::move(script)), log_(log) {}

  PortStatus open(const std::string& name) override { return inner_->open(name); }
  bool write(const uint8_t* data, size_t count) override {
    std::string_view bytes(reinterpret_cast<const char*>(data), count);
    if (script_.beforeWrite) script_.beforeWrite(bytes);
    if (script_.failWrite && script_.failWrite(bytes)) {
      if (log_) *log_ += "<failed>";
      return false;
    }
    if (log_) log_->append(bytes);
    bool written = inner_->write(data, count);
    if (script_.closeAfter && script_.closeAfter(bytes)) inner_->close();
    return written;
  }
  InputState waitForInput(uint32_t ms) override { return inner_->waitForInput(ms); }
  int readByte() override { return inner_->readByte(); }
  void purgeInput() override { inner_->purgeInput(); }
  void close() override { inner_->close(); }
  bool isOpen() const override { return inner_->isOpen(); }

 private:
  std::unique_ptr<SerialPort> inner_;
  Script script_;
  std::string* log_;
};

// Port factory for LinkOptions::makePort.
inline std::function<std::unique_ptr<SerialPort>()> scriptedPorts(ScriptedPort::Script script,
                                                                  std::string* log = nullptr) {
  return [script, log] { return std::make_unique<ScriptedPort>(makeSerialPort(), script, log); };
}

}  // namespace vk::testing
