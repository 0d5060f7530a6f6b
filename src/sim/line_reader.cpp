#include "sim/line_reader.h"

#include "sim/device_sim.h"

namespace vk::sim {

bool LineReader::next(ReceivedLine* line) {
  if (!collect(line)) return false;
  line->receivedAt = std::chrono::steady_clock::now();
  return true;
}

bool LineReader::collect(ReceivedLine* line) {
  line->bytes.clear();
  line->continuesPrevious = false;
  uint8_t byte = 0;
  while (line->bytes.size() < kMaxLineBytes) {
    if (!link_.readByte(&byte)) return false;
    bool lineFeedOfPrevious = afterCarriageReturn_ && byte == '\n' && line->bytes.empty();
    afterCarriageReturn_ = false;
    line->bytes.push_back(static_cast<char>(byte));
    if (lineFeedOfPrevious) {
      line->continuesPrevious = true;
      return true;
    }
    if (byte == '\r') {
      afterCarriageReturn_ = true;
      return true;
    }
    if (byte == '\n') return true;
  }
  return true;
}

bool LineReader::nextRawByte(uint8_t* byte, bool* lineFeed) {
  *lineFeed = false;
  if (!link_.readByte(byte)) return false;
  if (afterCarriageReturn_ && *byte == '\n') {
    afterCarriageReturn_ = false;
    *lineFeed = true;
    return true;
  }
  afterCarriageReturn_ = false;
  return true;
}

std::string stripTerminator(const std::string& line) {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == '\n')) --end;
  return line.substr(0, end);
}

}  // namespace vk::sim
