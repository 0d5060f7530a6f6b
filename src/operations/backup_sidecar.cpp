#include "operations/backup_sidecar.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>

#include "flash/sha256.h"
#include "operations/flash_range.h"
#include "operations/printable.h"

namespace vk {
namespace {

constexpr const char* kSidecarSuffix = ".json";
constexpr size_t kHashReadBytes = 256 * 1024;
constexpr size_t kDigestDigits = 64;
constexpr size_t kMaxSidecarBytes = 64 * 1024;

nlohmann::json rangeJson(const BackupRange& range) {
  return {{"address", hexAddress(range.address)},
          {"length", hexAddress(range.length)},
          {"sha256", range.sha256}};
}

bool isDigest(const std::string& text) {
  return text.size() == kDigestDigits &&
         text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool digestOrEmpty(const std::string& text) {
  return text.empty() || isDigest(text);
}

std::optional<BackupRange> parseRange(const nlohmann::json& value) {
  if (!value.is_object()) return {};
  auto address = parseFlashNumber(value.value("address", std::string()));
  auto length = parseFlashNumber(value.value("length", std::string()));
  std::string digest = value.value("sha256", std::string());
  if (!address || !length || *length == 0 || !isDigest(digest)) return {};
  return BackupRange{*address, *length, digest};
}

std::optional<BackupSidecar> parseJson(const nlohmann::json& root, std::string* problem) {
  if (!root.is_object() || root.value("format", std::string()) != kSidecarFormat) {
    *problem = fmt::format("not a backup record (\"format\" is not \"{}\")", kSidecarFormat);
    return {};
  }
  BackupSidecar sidecar;
  const nlohmann::json ranges = root.value("ranges", nlohmann::json::array());
  for (const nlohmann::json& value : ranges) {
    std::optional<BackupRange> range = parseRange(value);
    if (!range) {
      *problem = "a range without a usable address, length or sha256";
      return {};
    }
    sidecar.ranges.push_back(*range);
  }
  if (sidecar.ranges.empty()) {
    *problem = "no ranges";
    return {};
  }
  const nlohmann::json identity = root.value("identity", nlohmann::json::object());
  sidecar.identity.setModelId(identity.value("modelId", std::string()));
  sidecar.identity.setBootloaderKind(identity.value("bootloaderKind", std::string()));
  sidecar.identity.setLanguageCode(identity.value("languageCode", std::string()));
  sidecar.date = root.value("date", std::string());
  const nlohmann::json fingerprint = root.value("fingerprint", nlohmann::json::object());
  sidecar.fingerprint.identityBlock = fingerprint.value("identityBlock", std::string());
  sidecar.fingerprint.oemBlock = fingerprint.value("oemBlock", std::string());
  if (!digestOrEmpty(sidecar.fingerprint.identityBlock) ||
      !digestOrEmpty(sidecar.fingerprint.oemBlock)) {
    *problem = "a fingerprint that is not a SHA-256";
    return {};
  }
  return sidecar;
}

}  // namespace

uint64_t BackupSidecar::dataBytes() const {
  uint64_t total = 0;
  for (const BackupRange& range : ranges) total += range.length;
  return total;
}

std::string sidecarPathFor(const std::string& dataPath) {
  return dataPath + kSidecarSuffix;
}

std::string sidecarText(const BackupSidecar& sidecar) {
  nlohmann::json ranges = nlohmann::json::array();
  for (const BackupRange& range : sidecar.ranges) ranges.push_back(rangeJson(range));
  nlohmann::json root = {{"format", kSidecarFormat},
                         {"ranges", ranges},
                         {"identity",
                          {{"modelId", printable(sidecar.identity.modelId)},
                           {"bootloaderKind", printable(sidecar.identity.bootloaderKind)},
                           {"languageCode", printable(sidecar.identity.languageCode)}}},
                         {"date", sidecar.date}};
  if (!sidecar.fingerprint.identityBlock.empty()) {
    root["fingerprint"] = {{"identityBlock", sidecar.fingerprint.identityBlock},
                           {"oemBlock", sidecar.fingerprint.oemBlock}};
  }
  return jsonText(root) + "\n";
}

std::optional<BackupSidecar> parseSidecar(const std::string& text, std::string* problem) {
  nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
  if (root.is_discarded()) {
    *problem = "not JSON";
    return {};
  }
  return parseJson(root, problem);
}

std::optional<BackupSidecar> loadSidecar(const std::string& dataPath, std::string* problem) {
  std::string path = sidecarPathFor(dataPath);
  std::ifstream in(path, std::ios::binary);
  std::string text(kMaxSidecarBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad() || (!in && in.gcount() == 0)) {
    *problem = fmt::format("cannot read {}", printable(path));
    return {};
  }
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaxSidecarBytes) {
    *problem = fmt::format("{} is too large for a backup record", printable(path));
    return {};
  }
  std::optional<BackupSidecar> sidecar = parseSidecar(text, problem);
  if (!sidecar) *problem = fmt::format("{}: {}", printable(path), *problem);
  return sidecar;
}

std::optional<std::vector<std::string>> hashRanges(const std::string& dataPath,
                                                   const std::vector<BackupRange>& ranges) {
  std::ifstream in(dataPath, std::ios::binary);
  if (!in) return {};
  std::vector<uint8_t> buffer(kHashReadBytes);
  std::vector<std::string> digests;
  for (const BackupRange& range : ranges) {
    Sha256 hash;
    uint64_t left = range.length;
    while (left > 0) {
      size_t take = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
      in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(take));
      if (static_cast<size_t>(in.gcount()) != take) return {};
      hash.update(buffer.data(), take);
      left -= take;
    }
    digests.push_back(hexDigest(hash.finish()));
  }
  return digests;
}

std::string checkBackupData(const std::string& dataPath, const BackupSidecar& sidecar) {
  std::ifstream in(dataPath, std::ios::binary | std::ios::ate);
  if (!in) return fmt::format("cannot read {}", printable(dataPath));
  uint64_t size = static_cast<uint64_t>(in.tellg());
  if (size != sidecar.dataBytes()) {
    return fmt::format("{} holds {} bytes, its record names {}", printable(dataPath), size,
                       sidecar.dataBytes());
  }
  std::optional<std::vector<std::string>> digests = hashRanges(dataPath, sidecar.ranges);
  if (!digests) return fmt::format("cannot read {}", printable(dataPath));
  for (size_t i = 0; i < sidecar.ranges.size(); ++i) {
    const BackupRange& range = sidecar.ranges[i];
    if ((*digests)[i] != range.sha256) {
      return fmt::format("the SHA-256 of range {} does not match its record",
                         rangeText(range.address, uint64_t{range.address} + range.length));
    }
  }
  return {};
}

std::string utcNow() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
#ifdef _WIN32
  gmtime_s(&parts, &now);
#else
  gmtime_r(&now, &parts);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace vk
