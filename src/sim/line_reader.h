// Splits the received byte stream into command lines. A line ends at "\r" or
// "\n"; a "\n" right after a "\r" belongs to the line before it and is
// reported as its continuation. A line that reaches kMaxLineBytes without a
// terminator is cut there.
#pragma once

#include <chrono>
#include <string>

#include "sim/pty_link.h"

namespace vk::sim {

struct ReceivedLine {
  std::string bytes;                                 // exact bytes, terminator included
  bool continuesPrevious = false;                    // the "\n" of a "\r\n" after its line
  std::chrono::steady_clock::time_point receivedAt;  // when its last byte arrived
};

class LineReader {
 public:
  explicit LineReader(PtyLink& link) : link_(link) {}

  // False once the link stops.
  bool next(ReceivedLine* line);
  // Reads one raw byte, taking a pending "\n" of the last line's "\r\n"
  // terminator first: `*lineFeed` tells whether it did.
  bool nextRawByte(uint8_t* byte, bool* lineFeed);

 private:
  bool collect(ReceivedLine* line);

  PtyLink& link_;
  bool afterCarriageReturn_ = false;
};

// The command text: the line without its terminator.
std::string stripTerminator(const std::string& line);

}  // namespace vk::sim
