// One `vkflash flash` run: the image is judged before any port is opened;
// then the link is opened, the handheld's identity read and the image
// checked against it; the user confirms (naming the port and the handheld);
// the download runs under a watch that ends it at its first failure and
// stops it safely on Ctrl-C; the run's record goes to --json and --log.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_ui.h"
#include "cli/flash_watch.h"
#include "cli/link_args.h"
#include "cli/progress_display.h"
#include "cli/session_args.h"
#include "cli/system_data.h"
#include "flash/flash_engine.h"
#include "flash/link_block_source.h"
#include "operations/backup_taking.h"
#include "operations/download_path.h"
#include "operations/flash_record.h"
#include "operations/image_inspection.h"
#include "operations/resume_record.h"

namespace vk::cli {

struct FlashArgs {
  LinkArgs link;
  SessionArgs session;                // --rapi (or VK_RAPI): the handheld runs its system
  bool allowBattery = false;          // the switch goes on when it runs on battery
  std::vector<std::string> eachPort;  // one handheld on each of these ports
  std::string image;
  bool resume = false;  // --resume
  // The interrupted update whose image this run writes (--resume without an
  // image): the port, the handheld and the image must be the recorded ones.
  std::optional<RememberedImage> remembered;
  int flashMB = -1;  // -1: not given
  bool yes = false;
  bool plain = false;
  bool quiet = false;
  bool json = false;
  bool dryRun = false;
  std::string logPath;
  std::string backupPath;  // back up what the flash erases into this file first
  bool force = false;      // the backup may replace an existing file
  bool verify = false;     // read back what was written before the image runs
};

class FlashRun {
 public:
  explicit FlashRun(const FlashArgs& args);
  int run();

 private:
  int checkImage();
  int refuseResume(const std::string& problem);
  // With a remote API named: the device data read, checked, asked about and
  // the handheld switched to its bootloader; nothing when the run goes on
  // to the link, else the run's exit code.
  std::optional<int> throughSystem();
  std::optional<int> checkAgainstSystem();
  std::optional<int> endInSystem(RunResult result, int exitCode, const std::string& message);
  std::string systemQuestion() const;
  std::string linkFailure() const;
  int openLink();
  int readHandheld();
  int confirmAndDownload();
  int download();
  int backupFirst();
  bool verifyBeforeRun();
  int downloadOutcome(int pageResult);
  std::string question() const;
  void firstInterrupt();
  void secondInterrupt();
  [[noreturn]] void stopNow(RunResult result, const std::string& message);
  // Prints `message` (unless the engine's page already did), writes the
  // JSON and the log, and returns `exitCode`.
  int end(RunResult result, int exitCode, const std::string& message);
  std::string interruptedText() const;

  const FlashArgs& args_;
  ImageInspection image_;
  DownloadPath downloadPath_;
  WizardState state_;
  PowerAwareUi ui_{state_, args_.allowBattery};
  SystemUi systemUi_{state_, args_.allowBattery};  // the session's pages
  std::unique_ptr<CliSession> system_;             // with a remote API named
  const char* flashSizeSource_ = nullptr;          // "--flash-mb", "device-info"
  bool systemMissed_ = false;                      // named, but the system did not answer
  bool inSystem_ = false;  // the handheld runs its system: nothing was switched
  bool switched_ = false;  // sent to its bootloader by this run
  bool asked_ = false;     // the question was answered before the switch
  ProgressDisplay display_;
  FlashRecord record_;
  FlashWatch watch_{display_, record_};
  LinkOptions options_;
  std::unique_ptr<FlashEngine> engine_;
  std::shared_ptr<BlockReadMode> blockMode_;  // only with --backup or --verify
  std::unique_ptr<BlockSource> blockSource_;
  std::unique_ptr<PartialBackupCleanup> partialBackup_;  // only with --backup
};

}  // namespace vk::cli
