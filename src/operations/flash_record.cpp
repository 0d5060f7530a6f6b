#include "operations/flash_record.h"

#include <fmt/format.h>

#include <cstdio>
#include <ctime>
#include <memory>

#include "operations/printable.h"
#include "platform/local_time.h"

namespace vk {
namespace {

struct ResultRow {
  RunResult result;
  const char* name;
};

constexpr ResultRow kResultNames[] = {
    {RunResult::written, "written"},   {RunResult::dryRun, "dry run"},
    {RunResult::declined, "declined"}, {RunResult::refused, "image refused"},
    {RunResult::failed, "failed"},     {RunResult::interrupted, "interrupted"},
    {RunResult::aborted, "aborted"},
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::string localDateTimeText() {
  std::tm local = localTimeNow();
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

const char* resultName(RunResult result) {
  for (const ResultRow& row : kResultNames) {
    if (row.result == result) return row.name;
  }
  return "failed";
}

FlashRecord::FlashRecord()
    : startedAt_(localDateTimeText()),
      start_(std::chrono::steady_clock::now()),
      phaseStart_(start_) {}

double FlashRecord::elapsed(std::chrono::steady_clock::time_point since) const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void FlashRecord::setImage(const std::string& path, const RomImageHeader& header, uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  image_ = path;
  imageModel_ = printable(header.modelId);
  imageLanguage_ = printable(header.languageCode);
  imageVersion_ = printable(header.versionText);
  imageBytes_ = bytes;
}

void FlashRecord::setLink(const std::string& port, bool serial) {
  std::lock_guard<std::mutex> lock(mutex_);
  port_ = port;
  link_ = serial ? "serial" : "USB";
}

void FlashRecord::setHandheld(const DeviceIdentity& device) {
  std::lock_guard<std::mutex> lock(mutex_);
  haveHandheld_ = true;
  handheld_ = device;
}

void FlashRecord::setBytes(uint64_t sent, uint64_t total) {
  std::lock_guard<std::mutex> lock(mutex_);
  sent_ = sent;
  total_ = total;
}

void FlashRecord::setReadBack(const ReadBackRecord& readBack) {
  std::lock_guard<std::mutex> lock(mutex_);
  haveReadBack_ = true;
  readBack_ = readBack;
}

void FlashRecord::setFlashSize(unsigned megabytes, const char* source) {
  std::lock_guard<std::mutex> lock(mutex_);
  flashSizeMB_ = source ? megabytes : 0;
  flashSizeSource_ = source;
}

void FlashRecord::beginPhase(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  endPhase();
  phase_ = name;
  phaseStart_ = std::chrono::steady_clock::now();
}

void FlashRecord::endPhase() {
  if (!phase_.empty()) phases_.push_back({phase_, elapsed(phaseStart_)});
  phase_.clear();
}

void FlashRecord::finish(RunResult result, int exitCode, const std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  endPhase();
  result_ = result;
  exitCode_ = exitCode;
  error_ = error;
  seconds_ = elapsed(start_);
}

nlohmann::json FlashRecord::toJson() const {
  std::lock_guard<std::mutex> lock(mutex_);
  nlohmann::json out = {
      {"result", resultName(result_)},
      {"errorNumber", exitCode_},
      {"error", error_.empty() ? nlohmann::json(nullptr) : nlohmann::json(error_)},
      {"startedAt", startedAt_},
      {"image",
       {{"file", jsonPath(image_)},
        {"modelId", imageModel_},
        {"languageCode", imageLanguage_},
        {"version", imageVersion_},
        {"sizeBytes", imageBytes_}}},
      {"port", port_.empty() ? nlohmann::json(nullptr) : nlohmann::json(jsonPath(port_))},
      {"link", link_.empty() ? nlohmann::json(nullptr) : nlohmann::json(link_)},
      {"bytesSent", sent_},
      {"bytesToSend", total_},
      {"seconds", seconds_},
  };
  out["flashSizeMB"] = nullptr;
  out["flashSizeSource"] = nullptr;
  if (flashSizeSource_) {
    out["flashSizeMB"] = flashSizeMB_;
    out["flashSizeSource"] = flashSizeSource_;
  }
  out["identity"] = nullptr;
  if (haveHandheld_) {
    out["identity"] = {{"modelId", printable(handheld_.modelId)},
                       {"bootloaderKind", printable(handheld_.bootloaderKind)},
                       {"languageCode", printable(handheld_.languageCode)}};
  }
  out["readBack"] = nullptr;
  if (haveReadBack_) {
    out["readBack"] = {{"same", readBack_.same}, {"seconds", readBack_.seconds}};
    if (!readBack_.firstDifference.empty()) {
      out["readBack"]["firstDifference"] = readBack_.firstDifference;
    }
  }
  nlohmann::json phases = nlohmann::json::object();
  for (const Phase& phase : phases_) phases[phase.name] = phase.seconds;
  out["phaseSeconds"] = phases;
  return out;
}

std::string FlashRecord::logEntry() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text = fmt::format("{} vkflash flash: {}\n", startedAt_, resultName(result_));
  text += fmt::format("  image:    {} ({}, {}, version {}, {} bytes)\n", printable(image_),
                      imageModel_, imageLanguage_, imageVersion_, imageBytes_);
  if (haveHandheld_) {
    text += fmt::format("  handheld: {} ({}, {} bootloader)\n", printable(handheld_.modelId),
                        printable(handheld_.languageCode), printable(handheld_.bootloaderKind));
  }
  if (flashSizeSource_) {
    text += fmt::format("  flash:    {} MB ({})\n", flashSizeMB_, flashSizeSource_);
  }
  if (!port_.empty()) text += fmt::format("  port:     {} ({} link)\n", printable(port_), link_);
  for (const Phase& phase : phases_) {
    text += fmt::format("  {:<9} {:.1f} s\n", phase.name + ":", phase.seconds);
  }
  if (haveReadBack_) {
    text +=
        fmt::format("  read back: {} in {:.1f} s\n",
                    readBack_.same ? "the flash holds the image" : "differs", readBack_.seconds);
  }
  text += fmt::format("  sent:     {} of {} bytes in {:.1f} s\n", sent_, total_, seconds_);
  text += fmt::format("  result:   {} (exit {}){}\n\n", resultName(result_), exitCode_,
                      error_.empty() ? "" : ": " + error_);
  return text;
}

bool appendToFile(const std::string& path, const std::string& text) {
  FilePtr file(std::fopen(path.c_str(), "ab"));
  if (!file) return false;
  bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  return std::fclose(file.release()) == 0 && written;
}

bool canAppendTo(const std::string& path) {
  return appendToFile(path, "");
}

}  // namespace vk
