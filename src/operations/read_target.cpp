#include "operations/read_target.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "operations/printable.h"

namespace vk {
namespace {

constexpr const char* kPartSuffix = ".part";

std::string markText(const FlashRange& range) {
  return jsonText({{"address", hexAddress(range.address)}, {"length", hexAddress(range.length)}}) +
         "\n";
}

std::optional<FlashRange> readMark(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  nlohmann::json mark = nlohmann::json::parse(in, nullptr, false);
  if (mark.is_discarded() || !mark.is_object()) return {};
  auto address = parseFlashNumber(mark.value("address", std::string()));
  auto length = parseFlashNumber(mark.value("length", std::string()));
  if (!address || !length) return {};
  return FlashRange{*address, *length};
}

std::optional<uint64_t> resumeTarget(const std::string& outPath, const FlashRange& range,
                                     std::string* problem) {
  std::optional<FlashRange> mark = readMark(partMarkPathFor(outPath));
  if (!mark) {
    *problem = fmt::format("{} is not an interrupted read (no usable {})", printable(outPath),
                           printable(partMarkPathFor(outPath)));
    return {};
  }
  if (mark->address != range.address || mark->length != range.length) {
    *problem = fmt::format("{} holds a read of {}, not of {}", printable(outPath),
                           rangeText(mark->address, uint64_t{mark->address} + mark->length),
                           rangeText(range.address, range.end()));
    return {};
  }
  std::error_code error;
  uint64_t size = std::filesystem::file_size(outPath, error);
  if (error || size > range.length) {
    *problem = fmt::format("cannot use {} to resume", printable(outPath));
    return {};
  }
  std::ofstream probe(outPath, std::ios::binary | std::ios::app);
  if (!probe) {
    *problem = fmt::format("cannot write {}", printable(outPath));
    return {};
  }
  return size;
}

}  // namespace

std::string partMarkPathFor(const std::string& outPath) {
  return outPath + kPartSuffix;
}

std::optional<uint64_t> prepareReadTarget(const std::string& outPath, const FlashRange& range,
                                          bool resume, std::string* problem) {
  if (resume) return resumeTarget(outPath, range, problem);
  std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
  std::ofstream mark(partMarkPathFor(outPath), std::ios::binary | std::ios::trunc);
  mark << markText(range);
  mark.flush();
  if (!out || !mark) {
    *problem = fmt::format("cannot write {}", printable(out ? partMarkPathFor(outPath) : outPath));
    return {};
  }
  return 0;
}

void completeReadTarget(const std::string& outPath) {
  std::remove(partMarkPathFor(outPath).c_str());
}

}  // namespace vk
