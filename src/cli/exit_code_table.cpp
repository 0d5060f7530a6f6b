#include "cli/exit_code_table.h"

#include <fmt/format.h>

#include <string>

namespace vk::cli {

const ExitCodeRow kExitCodeTable[] = {
    {0,
     "done (written, read, backed up, restored; info: flashable; --dry-run: every check "
     "passed; verify: the flash holds the image; patch: same, empty or repaired)"},
    {1,
     "a file could not be written (make-image, read-flash's or backup's OUT, --log; an "
     "existing file without --force), or an internal failure"},
    {2,
     "a usage error (unknown command, bad option value, bad ADDR or LEN, a range past "
     "--flash-mb, backup without --image or --flash-mb, --rapi or VK_RAPI not HOST:PORT)"},
    {3, "nothing written: the question was answered \"no\" (or not at all)"},
    {4,
     "read-flash, backup: the flash could not be read whole (OUT keeps the whole chunks; backup "
     "also when stopped by Ctrl-C); patch: stopped before writing (no OEM data found, the "
     "check or the read ended; the system answered and VkOrb_WriteJumpCode.dll is missing)"},
    {5,
     "restore: the backup does not match its record, or the record cannot be used (nothing "
     "sent); patch: the identity block's erase or write failed"},
    {6, "patch --dry-run: a repair is needed (the languages differ; nothing written)"},
    {100,
     "the image is for another model, or its model or language does not match the handheld; "
     "restore: the backup is of another model"},
    {101,
     "no bootloader answered (the line names each port's reason); device-info, to-bootloader: "
     "no remote API named, or the handheld did not connect over it; device-info: the handheld "
     "already waits in its bootloader (to-bootloader then ends with 0); to-bootloader, flash "
     "--rapi: VkOrb_WriteJumpCode.dll missing, or the power status unreadable; flash --rapi: "
     "no bootloader answered after the switch"},
    {102, "the image's checksum is wrong, missing, or not hexadecimal"},
    {103, "flash --resume: no interrupted update is recorded, or its image is gone"},
    {104,
     "the image cannot be used: missing, a directory, a device, pipe or FIFO, shorter than its "
     "header, too small to carry a start block, or (flash) a path of 260 characters or more, full "
     "and as typed"},
    {110,
     "the image is larger than the flash (--flash-mb, or with flash --rapi the size the "
     "handheld's system reports; it then still runs its system)"},
    {111, "to-bootloader, flash --rapi: the handheld runs on battery (warning 111)"},
    {113,
     "the update failed (refused erase or block, silent handheld, lost link); verify, flash "
     "--verify: the flash differs from the image or could not be read back (verify writes "
     "nothing); restore: a range was not written or read back"},
    {116, "the handheld's identity record could not be read"},
    {117,
     "device-info, flash --rapi: the handheld is not a Zq Lumo q7150, GetDeviceData.dll is "
     "missing from --work-dir, or it did not run"},
    {130, "interrupted by Ctrl-C, SIGTERM or SIGHUP (the handheld waits in its bootloader)"},
};
const int kExitCodeTableRows = sizeof(kExitCodeTable) / sizeof(kExitCodeTable[0]);

const char* exitCodeHelpText() {
  static const std::string text = [] {
    std::string lines = "Exit codes:\n";
    for (const ExitCodeRow& row : kExitCodeTable) {
      lines += fmt::format("  {:<4} {}\n", row.code, row.meaning);
    }
    return lines;
  }();
  return text.c_str();
}

}  // namespace vk::cli
