#include "flash/flash_reader.h"

#include <algorithm>
#include <chrono>

namespace vk {
namespace {

struct OutcomeRow {
  ChunkOutcome outcome;
  const char* text;
  bool retry;  // another attempt may help
};

constexpr OutcomeRow kOutcomes[] = {
    {ChunkOutcome::whole, "whole", false},
    {ChunkOutcome::bad, "arrived damaged (wrong framing or length)", true},
    {ChunkOutcome::refused, "refused by the bootloader", true},
    {ChunkOutcome::timedOut, "did not arrive in time", true},
    {ChunkOutcome::linkLost, "the link was lost", false},
    {ChunkOutcome::stopped, "stopped", false},
};

const OutcomeRow& rowOf(ChunkOutcome outcome) {
  for (const OutcomeRow& row : kOutcomes) {
    if (row.outcome == outcome) return row;
  }
  return kOutcomes[0];
}

}  // namespace

const char* chunkOutcomeText(ChunkOutcome outcome) {
  return rowOf(outcome).text;
}

uint64_t chunkEnd(uint64_t address, uint64_t end) {
  return std::min(end, (address / kReadChunkBytes + 1) * kReadChunkBytes);
}

ChunkOutcome FlashReader::readChunk(uint32_t address, uint32_t length, std::vector<uint8_t>* data,
                                    int* attempts) {
  ChunkOutcome outcome = ChunkOutcome::stopped;
  for (*attempts = 0; *attempts < kChunkAttempts && !stop_;) {
    ++*attempts;
    data->clear();
    outcome = source_.readBlock(address, length, data);
    if (outcome == ChunkOutcome::whole && data->size() != length) outcome = ChunkOutcome::bad;
    if (!rowOf(outcome).retry) return outcome;
  }
  return stop_ ? ChunkOutcome::stopped : outcome;
}

ReadResult FlashReader::read(uint32_t address, uint32_t length, uint64_t skip) {
  auto start = std::chrono::steady_clock::now();
  ReadResult result = readChunks(address, length, skip);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

ReadResult FlashReader::readChunks(uint32_t address, uint32_t length, uint64_t skip) {
  ReadResult result;
  const uint64_t end = uint64_t{address} + length;
  result.goodBytes = std::min<uint64_t>(skip, length);
  std::vector<uint8_t> data;
  while (result.goodBytes < length) {
    uint64_t at = address + result.goodBytes;
    uint32_t chunk = static_cast<uint32_t>(chunkEnd(at, end) - at);
    result.failedAt = static_cast<uint32_t>(at);
    result.lastOutcome = readChunk(static_cast<uint32_t>(at), chunk, &data, &result.attempts);
    if (result.lastOutcome != ChunkOutcome::whole) return result;
    if (result.attempts > 1) ++result.retriedChunks;
    if (!sink_.take(static_cast<uint32_t>(at), data)) {
      result.sinkRefused = true;
      return result;
    }
    result.goodBytes += chunk;
    if (progress_) progress_({result.goodBytes, length});
  }
  result.complete = true;
  result.attempts = 0;
  return result;
}

}  // namespace vk
