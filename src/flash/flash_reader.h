// Reading a range of the handheld's flash through the bootloader, chunk by
// chunk. Each chunk is one "rbmc" request whose block is taken only when it
// arrived whole; a bad chunk is asked for again a bounded number of times.
// Where the chunks come from (`BlockSource`) and where they go (`ChunkSink`:
// a file, a comparison) are seams, so the loop is the same for read-flash,
// backup and verify, and runs against fakes in tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vk {

// How one chunk request ended.
enum class ChunkOutcome {
  whole,     // framed and counted as asked
  bad,       // framed wrongly, short or long
  refused,   // the bootloader answered "F   "
  timedOut,  // the block did not complete in time
  linkLost,  // the port closed or vanished
  stopped,   // the run was asked to stop
};

const char* chunkOutcomeText(ChunkOutcome outcome);

class BlockSource {
 public:
  virtual ~BlockSource() = default;
  // Asks for `length` bytes at `address`; on `whole`, `data` holds them.
  virtual ChunkOutcome readBlock(uint32_t address, uint32_t length, std::vector<uint8_t>* data) = 0;
};

class ChunkSink {
 public:
  virtual ~ChunkSink() = default;
  // Takes the next whole chunk; false ends the read (a write failed, or a
  // comparison found a difference).
  virtual bool take(uint32_t address, const std::vector<uint8_t>& data) = 0;
};

// The chunk size the patch tool reads, and the bounded retries.
constexpr uint32_t kReadChunkBytes = 0x4000;
constexpr int kChunkAttempts = 4;

struct ReadProgress {
  uint64_t done = 0;   // bytes taken so far, in this range
  uint64_t total = 0;  // bytes in the range
};

struct ReadResult {
  bool complete = false;
  uint64_t goodBytes = 0;  // bytes taken, from the range's start
  uint32_t failedAt = 0;   // the chunk that ended the read (when not complete)
  ChunkOutcome lastOutcome = ChunkOutcome::whole;
  int attempts = 0;          // attempts spent on the chunk that ended the read
  bool sinkRefused = false;  // the sink ended the read
  int retriedChunks = 0;     // chunks that needed more than one attempt
  double seconds = 0;        // wall time of the read
};

class FlashReader {
 public:
  FlashReader(BlockSource& source, ChunkSink& sink) : source_(source), sink_(sink) {}

  // Called after every chunk taken.
  void onProgress(std::function<void(const ReadProgress&)> progress) {
    progress_ = std::move(progress);
  }
  // Set from any thread: the read ends before its next chunk request.
  void requestStop() { stop_ = true; }

  // Reads [address + skip, address + length); chunks end on multiples of
  // kReadChunkBytes, so a range that starts inside a chunk is brought into
  // step with them.
  ReadResult read(uint32_t address, uint32_t length, uint64_t skip = 0);

 private:
  ReadResult readChunks(uint32_t address, uint32_t length, uint64_t skip);
  ChunkOutcome readChunk(uint32_t address, uint32_t length, std::vector<uint8_t>* data,
                         int* attempts);

  BlockSource& source_;
  ChunkSink& sink_;
  std::function<void(const ReadProgress&)> progress_;
  std::atomic<bool> stop_{false};
};

// A chunk's end: the next multiple of kReadChunkBytes, or `end`.
uint64_t chunkEnd(uint64_t address, uint64_t end);

}  // namespace vk
