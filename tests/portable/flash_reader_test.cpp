// The chunk loop of read-flash, backup and verify against a scripted source:
// chunk bounds, bounded retries, the partial result, the sinks.
#include "flash/flash_reader.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "flash/chunk_sinks.h"
#include "operations/reader_slot.h"
#include "portable/image_test_support.h"

namespace vk {
namespace {

uint8_t flashByte(uint64_t address) {
  return static_cast<uint8_t>(address * 13 + (address >> 8));
}

// Answers each request from the flash pattern, unless the script says
// otherwise for that request (in order).
class ScriptedSource : public BlockSource {
 public:
  std::deque<ChunkOutcome> script;
  std::vector<std::pair<uint32_t, uint32_t>> requests;

  ChunkOutcome readBlock(uint32_t address, uint32_t length, std::vector<uint8_t>* data) override {
    requests.emplace_back(address, length);
    ChunkOutcome outcome = ChunkOutcome::whole;
    if (!script.empty()) {
      outcome = script.front();
      script.pop_front();
    }
    uint32_t give = outcome == ChunkOutcome::whole ? length : length / 2;
    for (uint32_t i = 0; i < give; ++i) data->push_back(flashByte(address + i));
    return outcome;
  }
};

class CollectSink : public ChunkSink {
 public:
  std::vector<uint8_t> bytes;
  bool take(uint32_t, const std::vector<uint8_t>& data) override {
    bytes.insert(bytes.end(), data.begin(), data.end());
    return true;
  }
};

std::vector<uint8_t> pattern(uint64_t address, uint64_t length) {
  std::vector<uint8_t> out;
  for (uint64_t i = 0; i < length; ++i) out.push_back(flashByte(address + i));
  return out;
}

TEST(FlashReader, ChunksEndOnChunkMultiplesAndTheRangeEnd) {
  const struct {
    uint32_t address;
    uint32_t length;
    uint64_t skip;
    std::vector<std::pair<uint32_t, uint32_t>> requests;
  } cases[] = {
      {0x20000, 0x4000, 0, {{0x20000, 0x4000}}},
      {0x21ff0, 0x4020, 0, {{0x21ff0, 0x2010}, {0x24000, 0x2010}}},
      {0x23fff, 0x8002, 0, {{0x23fff, 1}, {0x24000, 0x4000}, {0x28000, 0x4000}, {0x2c000, 1}}},
      {0x20010, 0x10, 0, {{0x20010, 0x10}}},
      {0x21ff0, 0x4020, 0x2010, {{0x24000, 0x2010}}},  // resumed after the first chunk
      {0x21ff0, 0x4020, 0x2000, {{0x23ff0, 0x10}, {0x24000, 0x2010}}},
  };
  for (const auto& c : cases) {
    ScriptedSource source;
    CollectSink sink;
    FlashReader reader(source, sink);
    ReadResult result = reader.read(c.address, c.length, c.skip);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.goodBytes, c.length);
    EXPECT_EQ(source.requests, c.requests) << std::hex << c.address;
    EXPECT_EQ(sink.bytes, pattern(c.address + c.skip, c.length - c.skip));
  }
}

TEST(FlashReader, BadChunksAreReadAgainWithinTheBound) {
  using O = ChunkOutcome;
  const struct {
    const char* name;
    std::deque<ChunkOutcome> script;  // outcomes of the requests, in order
    bool complete;
    uint64_t goodBytes;
    size_t requests;
    ChunkOutcome last;
  } cases[] = {
      {"one bad then whole", {O::whole, O::bad, O::whole}, true, 0x8000, 3, O::whole},
      {"each retryable kind",
       {O::timedOut, O::refused, O::bad, O::whole, O::whole},
       true,
       0x8000,
       5,
       O::whole},
      {"stays bad",
       {O::whole, O::bad, O::bad, O::bad, O::bad},
       false,
       0x4000,
       1 + kChunkAttempts,
       O::bad},
      {"link lost: no retry", {O::whole, O::linkLost}, false, 0x4000, 2, O::linkLost},
      {"stopped: no retry", {O::stopped}, false, 0, 1, O::stopped},
  };
  for (const auto& c : cases) {
    ScriptedSource source;
    source.script = c.script;
    CollectSink sink;
    FlashReader reader(source, sink);
    ReadResult result = reader.read(0x20000, 0x8000);
    EXPECT_EQ(result.complete, c.complete) << c.name;
    EXPECT_EQ(result.goodBytes, c.goodBytes) << c.name;
    EXPECT_EQ(source.requests.size(), c.requests) << c.name;
    EXPECT_EQ(result.lastOutcome, c.last) << c.name;
    // Only whole chunks reach the sink, never the half of a failed one.
    EXPECT_EQ(sink.bytes, pattern(0x20000, c.goodBytes)) << c.name;
  }
}

// A source that says "whole" with the wrong count is not believed.
TEST(FlashReader, AWholeChunkOfTheWrongSizeIsBad) {
  class ShortSource : public BlockSource {
    ChunkOutcome readBlock(uint32_t, uint32_t length, std::vector<uint8_t>* data) override {
      data->assign(length - 1, 0);
      return ChunkOutcome::whole;
    }
  } source;
  CollectSink sink;
  ReadResult result = FlashReader(source, sink).read(0x20000, 0x100);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.lastOutcome, ChunkOutcome::bad);
  EXPECT_TRUE(sink.bytes.empty());
}

TEST(FlashReader, StopEndsBeforeTheNextChunk) {
  ScriptedSource source;
  CollectSink sink;
  FlashReader reader(source, sink);
  reader.onProgress([&](const ReadProgress& progress) {
    if (progress.done == 0x4000) reader.requestStop();
  });
  ReadResult result = reader.read(0x20000, 0xC000);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.goodBytes, 0x4000u);
  EXPECT_EQ(result.lastOutcome, ChunkOutcome::stopped);
  EXPECT_EQ(source.requests.size(), 1u);
}

TEST(ChunkSinks, FileKeepsWholeChunksAndCompareFindsTheFirstDifference) {
  test::ScratchDir dir;
  const std::string path = dir.file("read.bin");
  {
    FileSink sink(path, false);
    ASSERT_TRUE(sink.isOpen());
    ASSERT_TRUE(sink.take(0x100, pattern(0x100, 0x30)));
  }
  {
    FileSink sink(path, true);
    ASSERT_TRUE(sink.take(0x130, pattern(0x130, 0x10)));
  }
  ASSERT_EQ(test::readBytes(path), pattern(0x100, 0x40));

  CompareSink same(path, 0x10, 0x110);
  EXPECT_TRUE(same.take(0x110, pattern(0x110, 0x20)));
  EXPECT_FALSE(same.firstDifference());

  std::vector<uint8_t> flipped = pattern(0x120, 0x10);
  flipped[5] ^= 0x40;
  CompareSink differs(path, 0x10, 0x110);
  EXPECT_FALSE(differs.take(0x120, flipped));
  EXPECT_EQ(differs.firstDifference(), 0x125u);

  // Bytes past the file's end differ from anything.
  CompareSink beyond(path, 0, 0x100);
  EXPECT_FALSE(beyond.take(0x138, pattern(0x138, 0x10)));
  EXPECT_EQ(beyond.firstDifference(), 0x140u);
}

// A stop asked between two reads (a backup between its ranges) is not lost:
// it ends the next read before its first request, and every later one.
TEST(ReaderSlot, AStopBetweenReadsEndsTheNextOne) {
  ScriptedSource source;
  CollectSink sink;
  ReaderSlot slot{nullptr};
  {
    FlashReader first(source, sink);
    publishReader(&slot, first);
    EXPECT_TRUE(first.read(0x20000, 0x4000).complete);
    withdrawReader(&slot, first);
  }
  const size_t requests = source.requests.size();
  stopReads(slot);  // nothing in flight
  for (int later = 0; later < 2; ++later) {
    FlashReader next(source, sink);
    publishReader(&slot, next);
    ReadResult result = next.read(0x24000, 0x8000);
    withdrawReader(&slot, next);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.lastOutcome, ChunkOutcome::stopped);
    EXPECT_EQ(result.goodBytes, 0u);
  }
  EXPECT_EQ(source.requests.size(), requests);
}

}  // namespace
}  // namespace vk
