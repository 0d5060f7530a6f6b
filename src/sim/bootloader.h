// The bootloader's command loop: reads command lines from the link, echoes
// them and carries out the flash commands on the device state. Runs on the
// sim's one thread until the link stops.
//
// A command line ends at "\r" or "\n"; a "\n" right after the "\r" belongs to
// the same line. Every answer is sent whole; numbers are hexadecimal.
//   any line <text>              "<text>\r\n" (the echo; comes first below)
//   "... Port Test"              echo
//   "rbmc <file> <addr> <len>"   echo, ":rbmc=\r\n", "JEXS" <len bytes> "JEXE"
//   "erase <addr> <len>"         echo, (erase time) "T   \r\n"
//   "wdata <addr> <len>"         echo, ":wdata=\r\n", reads "JEXS" <len bytes>
//                                "JEXE" by count, then "T   \r\n"
//   "start NB image download"    ":F=image.nbf\r\n", echo
//   "task 0"                     echo; the device runs its image
// Refusals answer "F   \r\n" after the echo: flash commands while locked, bad
// numbers, ranges outside the flash, blocks over kMaxBlockBytes (no ":wdata="
// prompt then), a frame without its start or end token.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/device_sim.h"
#include "sim/device_state.h"
#include "sim/line_reader.h"
#include "sim/pty_link.h"
#include "sim/unlock_sequence.h"

namespace vk::sim {

class Bootloader {
 public:
  Bootloader(const SimConfig& config, PtyLink& link, DeviceState& state)
      : config_(config), link_(link), state_(state), reader_(link) {}

  void run();

 private:
  struct Command {
    std::string text;  // without terminator
    std::vector<std::string> words;
  };
  using Handler = void (Bootloader::*)(const Command&);
  enum class Match { contains, firstWord, whole };
  struct Rule {
    Match match;
    std::string_view text;
    Handler handler;
  };
  enum class Frame { ok, bad, stopped };
  static const Rule kRules[];

  void handle(const ReceivedLine& line);
  Handler handlerFor(const Command& command) const;

  void portTest(const Command& command);
  void readMemory(const Command& command);
  void erase(const Command& command);
  void writeData(const Command& command);
  void startDownload(const Command& command);
  void runImage(const Command& command);
  void echoOnly(const Command& command);

  Frame receiveBlock(uint32_t length, std::vector<uint8_t>* data);
  bool readToken(std::string_view token);
  void sendBlock(const std::vector<uint8_t>& data);
  void corruptWrittenByte(uint32_t address, std::vector<uint8_t>* data);
  // Flash commands: the unlock and an address range inside the flash, given
  // by the hexadecimal words at `addressWord` and the one after it.
  bool acceptRange(const Command& command, size_t addressWord, uint32_t maxLength,
                   uint32_t* address, uint32_t* length) const;
  void send(std::string_view bytes);
  void echo(const Command& command);
  void answer(bool ok);

  const SimConfig& config_;
  PtyLink& link_;
  DeviceState& state_;
  LineReader reader_;
  UnlockSequence unlock_;
  bool silent_ = false;
  int readReplies_ = 0;   // "rbmc" replies sent with data
  int heldLines_ = 0;     // "rbmc" lines that matched holdReadLine
  int failedErases_ = 0;  // erases answered "F   " after erasing
  bool flipped_ = false;  // the flipReadLine reply went out
  int corruptions_ = 0;   // written bytes spoilt so far
};

}  // namespace vk::sim
