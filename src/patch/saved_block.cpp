#include "patch/saved_block.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "flash/identity_record.h"
#include "flash/sha256.h"
#include "patch/patch_constants.h"

namespace vk {
namespace {

using namespace patch;

constexpr std::string_view kRecordSuffix = ".json";
// What the identity rules read: the reply's "JEXS" and the record's bytes.
constexpr std::string_view kReplyStart = "JEXS";

std::vector<uint8_t> fileBytes(const std::string& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes;
  char byte = 0;
  while (bytes.size() <= limit && in.get(byte)) bytes.push_back(static_cast<uint8_t>(byte));
  return bytes;
}

std::string printableText(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  std::string text;
  for (size_t i = from; i < from + count && i < bytes.size(); ++i) {
    uint8_t byte = bytes[i];
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      text.push_back(static_cast<char>(byte));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  return text;
}

nlohmann::json recordJson(const SavedBlockRecord& record) {
  return {{"address", record.address},
          {"length", record.length},
          {"sha256", record.sha256},
          {"fingerprint",
           {{"identityBlock", record.fingerprint.identityBlock},
            {"oemBlock", record.fingerprint.oemBlock}}},
          {"identityBefore", record.identityBefore},
          {"identityAfter", record.identityAfter}};
}

std::optional<SavedBlockRecord> parseRecord(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return {};
  SavedBlockRecord record;
  try {
    record.address = json.at("address").get<uint32_t>();
    record.length = json.at("length").get<uint32_t>();
    record.sha256 = json.at("sha256").get<std::string>();
    record.fingerprint.identityBlock =
        json.at("fingerprint").at("identityBlock").get<std::string>();
    record.fingerprint.oemBlock = json.at("fingerprint").at("oemBlock").get<std::string>();
    record.identityBefore = json.at("identityBefore").get<std::string>();
    record.identityAfter = json.at("identityAfter").get<std::string>();
  } catch (const nlohmann::json::exception&) {
    return {};
  }
  return record;
}

std::string recordProblem(const SavedBlockRecord& record, const std::vector<uint8_t>& block) {
  if (record.address != kBlockAddress || record.length != kBlockBytes) {
    return "the record does not describe the identity block";
  }
  if (block.size() != kBlockBytes) return "the file is not one 16 KB block";
  if (record.sha256 != sha256Hex(block.data(), block.size())) {
    return "the file's SHA-256 differs from its record";
  }
  if (record.fingerprint.identityBlock != identityBlockDigest(block)) {
    return "the file's fingerprint differs from its record";
  }
  return {};
}

}  // namespace

std::string identityTextOf(const std::vector<uint8_t>& block) {
  return printableText(block, kIdentityOffset, kUnitIdentityTextBytes);
}

bool holdsIdentityRecord(const std::vector<uint8_t>& block) {
  if (block.size() < kIdentityOffset + kIdentityReadLength) return false;
  std::string reply(kReplyStart);
  reply.append(block.begin() + kIdentityOffset,
               block.begin() + kIdentityOffset + kIdentityReadLength);
  return identityFieldsOf(reply).usable;
}

SavedBlockRecord savedBlockRecordOf(const std::vector<uint8_t>& block,
                                    const std::vector<uint8_t>& after,
                                    const std::vector<uint8_t>& oemRead) {
  SavedBlockRecord record;
  record.address = kBlockAddress;
  record.length = static_cast<uint32_t>(block.size());
  record.sha256 = sha256Hex(block.data(), block.size());
  record.fingerprint = unitFingerprint(block, oemRead);
  record.identityBefore = identityTextOf(block);
  record.identityAfter = identityTextOf(after);
  return record;
}

std::string savedBlockRecordPath(const std::string& blockPath) {
  return blockPath + std::string(kRecordSuffix);
}

bool writeSavedBlock(const std::string& path, const std::vector<uint8_t>& block,
                     const SavedBlockRecord& record) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(block.data()),
            static_cast<std::streamsize>(block.size()));
  out.close();
  if (!out) return false;
  std::ofstream json(savedBlockRecordPath(path), std::ios::binary | std::ios::trunc);
  json << recordJson(record).dump(2) << "\n";
  json.close();
  return static_cast<bool>(json);
}

std::optional<std::vector<uint8_t>> loadSavedBlock(const std::string& path,
                                                   SavedBlockRecord* record, std::string* problem) {
  std::optional<SavedBlockRecord> parsed = parseRecord(savedBlockRecordPath(path));
  if (!parsed) {
    *problem = "no readable record " + savedBlockRecordPath(path);
    return {};
  }
  std::vector<uint8_t> block = fileBytes(path, kBlockBytes);
  *problem = recordProblem(*parsed, block);
  if (!problem->empty()) return {};
  *record = *parsed;
  return block;
}

}  // namespace vk
