// A receive mode takes the reader's port over for data that is not lines of
// text (a block of flash read back with "rbmc"). The reader asks the
// installed mode each time it is about to receive: at the start of a pass
// and before each further byte of a line. A mode that takes over reads from
// the port itself; the reader then drops its pending line and ends the pass
// as usual, so whatever follows the counted data (the end token, a prompt)
// is handled as any other line.
#pragma once

#include "platform/serial_port.h"

namespace vk {

class ReceiveMode {
 public:
  virtual ~ReceiveMode() = default;

  enum class Result {
    notMine,     // no block awaited: the reader receives lines as usual
    received,    // the mode read from the port and is done for now
    portClosed,  // the port closed under the mode: the reader ends
  };

  // Called on the reader's thread only.
  virtual Result receive(SerialPort& port) = 0;
};

}  // namespace vk
