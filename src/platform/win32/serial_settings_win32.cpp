#include "platform/win32/serial_settings.h"

namespace vk {

void applyLinkSettings(DCB* dcb) {
  dcb->BaudRate = kLinkBaudRate;
  dcb->ByteSize = kLinkDataBits;
  dcb->Parity = NOPARITY;
  dcb->StopBits = ONESTOPBIT;
  dcb->fBinary = 1;
  dcb->fParity = 1;
  dcb->fTXContinueOnXoff = 1;
  dcb->fOutxCtsFlow = 0;
  dcb->fOutxDsrFlow = 0;
  dcb->fDtrControl = DTR_CONTROL_DISABLE;
  dcb->fDsrSensitivity = 0;
  dcb->fOutX = 0;
  dcb->fInX = 0;
  dcb->fErrorChar = 0;
  dcb->fNull = 0;
  dcb->fRtsControl = RTS_CONTROL_DISABLE;
  dcb->fAbortOnError = 0;
}

}  // namespace vk
