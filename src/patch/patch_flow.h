// The patch tool's run: reach the handheld's bootloader (through the remote
// API and WriteArea, or directly), compare the language of its identity
// record with that of its OEM block, rewrite the identity block when they
// differ, and log every step to "PatchLog.log" in the work directory.
// Portable: the Windows program and `vkflash patch` both run it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flash/bootloader_link.h"
#include "patch/patch_front_end.h"
#include "patch/patch_progress.h"
#include "platform/process_control.h"
#include "platform/remote_api.h"
#include "platform/serial_port.h"
#include "platform/settings_store.h"

namespace vk {

class ConnectTypesRegistry;

// How a run ended.
enum class PatchOutcome {
  noLink,           // neither the remote API nor a bootloader answered (Error 101)
  same,             // "Same...": the languages agree
  empty,            // "Empty...": an erased block came before any OEM marker
  repaired,         // "different..." and the identity block was rewritten ("OK2")
  differentOnly,    // "different..." found by a check that must not write (dry run)
  notFound,         // "Can't find data": nothing found up to the last offset
  checkEnded,       // the check's wait failed; it ended without a verdict
  readStopped,      // the repair ended before the erase (time-out, cut, unframed or
                    // differing reads, no identity answer)
  mayBeBlank,       // the erase was sent and no write completed and read back
  writeUnverified,  // the block read back differed after two writes
  restored,         // a saved block was written back
  restoreRefused,   // the saved block or its record was not fit to write
};

struct PatchOptions {
  // Check only: "different..." does not start the repair.
  bool dryRun = false;
  // When set, no check runs: this saved block is written back to the
  // identity block instead.
  std::string restoreFile;
  // Restore a block that holds no identity record, or another unit's.
  bool force = false;
  // True right before the identity block's erase is sent, false once the
  // block is written and read back or the write was given up.
  std::function<void(bool)> writeSection;
  // Hears of the run's steps; none: nothing is reported.
  PatchProgress* progress = nullptr;
};

struct PatchEnvironment {
  RemoteApi& rapi;
  SettingsStore& settings;
  ProcessControl& processes;
  ConnectTypesRegistry& registry;
  // The current directory at start: the device-side library is taken from
  // it, "PatchLog.log" and the saved block are written into it.
  std::string workDirectory;
  std::vector<PortChoice> ports = defaultPortChoices();
  std::function<std::unique_ptr<SerialPort>()> makePort = makeSerialPort;
  PatchOptions options;
};

struct PatchRunResult {
  PatchOutcome outcome = PatchOutcome::noLink;
  // The end step starts the wizard ("Same..." and "Empty..."). After a
  // repair the flow has already asked the front end to start it.
  bool startWizard = false;
  std::string identityLanguage;  // from the identity record; empty when unusable
  std::string oemLanguage;       // found beside "JEX OEM"; empty when none
  std::string savedBlockPath;    // the block read before the erase, when saved
  std::string portName;          // the port the bootloader answered on
  std::string recoveryCommand;   // after a failed write: the command that writes it back
};

// The whole run on the caller's thread: deletes the old log, asks for the
// remote-API connection, shows the Wait box, reaches the bootloader, checks
// and repairs, closes the Wait box. Shows the Error 101 page when nothing
// answers. Does not start the wizard for "Same..."/"Empty..." itself: the
// caller's end step does, when `startWizard` says so.
PatchRunResult runPatchFlow(PatchEnvironment& environment, PatchFrontEnd& frontEnd);

}  // namespace vk
