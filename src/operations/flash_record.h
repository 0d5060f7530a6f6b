// The record of one `vkflash flash` run: what was written to which handheld
// on which port, how long each phase took and how it ended. It becomes the
// JSON object of --json and the entry that --log appends for a repair
// shop's customer records.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "flash/device_identity.h"
#include "flash/rom_image_header.h"

namespace vk {

// How a run ended, as --json and --log name it.
enum class RunResult { written, dryRun, declined, refused, failed, interrupted, aborted };

const char* resultName(RunResult result);

// The local date and time now: "2026-12-13 14:05:09".
std::string localDateTimeText();

// What `flash --verify` read back before the handheld ran the image.
struct ReadBackRecord {
  bool same = false;
  double seconds = 0;
  std::string firstDifference;  // "0x00024000"; empty when none was found
};

class FlashRecord {
 public:
  FlashRecord();

  void setImage(const std::string& path, const RomImageHeader& header, uint64_t bytes);
  void setLink(const std::string& port, bool serial);
  void setHandheld(const DeviceIdentity& device);
  void setBytes(uint64_t sent, uint64_t total);
  void setReadBack(const ReadBackRecord& readBack);
  // The flash size the image was checked against and where it came from
  // ("--flash-mb", "device-info"); 0 and null: not checked.
  void setFlashSize(unsigned megabytes, const char* source);
  // Ends the phase in progress and starts `name` ("link", "erase", ...).
  void beginPhase(const std::string& name);
  // Ends the last phase and the run.
  void finish(RunResult result, int exitCode, const std::string& error);

  nlohmann::json toJson() const;
  // One entry: a line per fact, then an empty line.
  std::string logEntry() const;

 private:
  struct Phase {
    std::string name;
    double seconds = 0;
  };
  void endPhase();
  double elapsed(std::chrono::steady_clock::time_point since) const;

  mutable std::mutex mutex_;
  std::string startedAt_;  // local date and time
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point phaseStart_;
  std::string image_, imageModel_, imageLanguage_, imageVersion_;
  uint64_t imageBytes_ = 0;
  std::string port_, link_;
  bool haveHandheld_ = false;
  DeviceIdentity handheld_;
  uint64_t sent_ = 0, total_ = 0;
  unsigned flashSizeMB_ = 0;
  const char* flashSizeSource_ = nullptr;
  bool haveReadBack_ = false;
  ReadBackRecord readBack_;
  std::vector<Phase> phases_;
  std::string phase_;
  RunResult result_ = RunResult::failed;
  int exitCode_ = 0;
  std::string error_;
  double seconds_ = 0;
};

// Appends `text` to the file at `path`; false when it cannot be written.
bool appendToFile(const std::string& path, const std::string& text);
// True when the file at `path` can be opened for appending (it is created).
bool canAppendTo(const std::string& path);

}  // namespace vk
