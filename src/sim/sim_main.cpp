// vkdevice-sim: the virtual handheld as a program. Prints "PORT <path>" as its
// first line, serves the bootloader until SIGINT or SIGTERM, then cleans up.
// With --rapi-port it starts in its operating system instead: the second line
// is "RAPI 127.0.0.1:<port>", and the bootloader stays silent until WriteArea
// reboots it. SIGUSR1 then plugs the AC adapter in, SIGUSR2 pulls it out.
// With --stats it prints "RECEIVED <n>" and "SENT <n>" (bytes on the link in
// each direction, over every client session) on stdout before it exits.
#include <CLI/CLI.hpp>
#include <array>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/clock.h"
#include "sim/device_sim.h"

namespace {

constexpr size_t kBytesPerMegabyte = 1u << 20;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;  // as vkflash: apart from the run's own failures

// A received line made printable: control bytes as \r, \n or \xNN.
std::string printable(const std::string& line) {
  std::string out;
  for (unsigned char c : line) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool readFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

struct RefusalName {
  const char* name;
  vk::sim::CreateRefusal refusal;
};
constexpr RefusalName kRefusals[] = {
    {"exists", vk::sim::CreateRefusal::alreadyExists},
    {"denied", vk::sim::CreateRefusal::denied},
};
constexpr int kAcOnline = 1;
constexpr int kAcOffline = 0;

// "slot0|slot1|slot2" into the three slots; false unless there are three.
bool splitDeviceData(const std::string& text, std::array<std::string, 3>* slots) {
  size_t first = text.find('|');
  size_t second = first == std::string::npos ? first : text.find('|', first + 1);
  if (second == std::string::npos || text.find('|', second + 1) != std::string::npos) return false;
  *slots = {text.substr(0, first), text.substr(first + 1, second - first - 1),
            text.substr(second + 1)};
  return true;
}

const std::map<std::string, vk::sim::ReadFault> kReadFaults = {
    {"noise", vk::sim::ReadFault::noise},
    {"zero", vk::sim::ReadFault::zeroByte},
    {"drop", vk::sim::ReadFault::dropLink},
    {"silence", vk::sim::ReadFault::silence},
};

struct Options {
  vk::sim::SimConfig config;
  size_t flashMb = 64;
  double timeScale = 0;
  std::string loadFlash;
  std::string dumpFlash;
  bool log = false;
  bool stats = false;
  int rapiPort = -1;
  std::string deviceData;
  std::string refuseCreate;
};

void addOptions(CLI::App& app, Options& o) {
  vk::sim::SimConfig& c = o.config;
  vk::sim::Faults& f = c.faults;
  app.add_option("--flash-mb", o.flashMb, "Flash size in MiB")->capture_default_str();
  app.add_option("--identity", c.identityRecord, "Identity record text at 0x22800")
      ->capture_default_str();
  app.add_option("--oem-language", c.oemLanguage,
                 "OEM language before \"JEX OEM\" at 0x3DC00 (empty: no OEM block)")
      ->capture_default_str();
  app.add_option("--oem-address", c.oem.address, "Address of the OEM block")->capture_default_str();
  app.add_option("--oem-before", c.oem.before, "Text right before the OEM language code");
  app.add_option("--oem-after", c.oem.after, "Text after \"JEX OEM\"");
  app.add_option("--reserved-fill", c.oem.reservedFill,
                 "Fill 0x30000-0x40500 with this byte before placing the OEM block")
      ->check(CLI::Range(0, 255));
  app.add_option("--rate", c.bytesPerSecond, "Link rate in bytes per second (0: unthrottled)")
      ->capture_default_str();
  app.add_option("--erase-ms", c.eraseMs, "Nominal time of an erase")->capture_default_str();
  app.add_flag("--no-unlock", "Accept flash commands without the unlock sequence");
  app.add_option("--link", c.linkPath, "Make this symlink to the pty slave");
  app.add_option("--time-scale", o.timeScale, "Time scale (default: VK_TIME_SCALE or 1)");
  app.add_option("--load-flash", o.loadFlash, "Start with this file as the flash contents")
      ->check(CLI::ExistingFile);
  app.add_option("--dump-flash", o.dumpFlash, "Write the flash contents to this file on exit");
  app.add_flag("--log", o.log, "Print every received command line on stderr");
  app.add_flag("--stats", o.stats, "On exit, print the bytes received and sent on stdout");
  vk::sim::OsConfig& os = c.os;
  app.add_option("--rapi-port", o.rapiPort,
                 "Start in the operating system, remote API on this loopback port (0: any)")
      ->check(CLI::Range(0, 65535));
  app.add_option("--device-data", o.deviceData,
                 "GetDeviceData's slots \"VERSION LANG|MODEL|FLASH_MB\"");
  app.add_option("--ac-status", os.acLineStatus, "AC line status 0, 1 or 255; -1: unreadable")
      ->capture_default_str();
  app.add_option("--refuse-create", o.refuseCreate,
                 "Refuse file creation: \"exists\" (error 183) or \"denied\"");
  app.add_flag("--fail-invoke", os.failInvoke, "Fail every library invocation");
  app.add_flag("--never-connect", os.neverSignal, "Accept the remote API but never connect");
  app.add_flag("--fail-erase", f.failErase, "Answer the erase with \"F   \"");
  app.add_flag("--erase-then-fail", f.eraseThenFail,
               "Carry the erase out, then answer it with \"F   \"");
  app.add_option("--erase-then-fail-times", f.eraseThenFailTimes,
                 "How many erases --erase-then-fail answers \"F   \" (-1: every one)");
  app.add_flag_callback(
      "--line-end-after-block", [&f] { f.afterBlockEnd = "\r\n"; },
      "End every \"rbmc\" reply with \"\\r\\n\" after its \"JEXE\"");
  app.add_option("--fail-block", f.failBlock, "Answer data block N (0-based) with \"F   \"");
  app.add_option("--silent-after-block", f.silentAfterBlock,
                 "After data block N, answer nothing more");
  app.add_option("--silent-from-line", f.silentFromLine,
                 "From the first line containing TEXT on, answer nothing");
  app.add_option("--drop-after", f.dropAfterBytes, "Hang up after N received bytes");
  app.add_flag("--stray-bytes", f.strayBytes, "Stray and zero bytes between answer lines");
  app.add_option("--long-line", f.longLineBytes,
                 "After the port-test echo, send N bytes without a line end");
  app.add_flag("--ignore-port-test", f.ignorePortTest, "Never answer the port test");
  app.add_flag("--omit-file-line", f.omitFileLine, "No \":F=\" line before the download echo");
  app.add_option("--corrupt-write-at", f.corruptWrittenAt,
                 "Flip the bits of the byte a data block writes at ADDRESS");
  app.add_option("--corrupt-writes", f.corruptWrites,
                 "How many writes --corrupt-write-at spoils (-1: every one)");
  app.add_option("--read-fault", f.readFault,
                 "Break the data of \"rbmc\" replies: noise, zero, "
                 "drop or silence")
      ->transform(CLI::CheckedTransformer(kReadFaults));
  app.add_option("--read-fault-from", f.readFaultFrom,
                 "The first \"rbmc\" reply (0-based) with the read fault");
  app.add_option("--read-fault-replies", f.readFaultReplies,
                 "How many \"rbmc\" replies in a row carry the read fault");
  app.add_option("--report-address", f.reportAddress,
                 "Report \":A=TEXT\" before the download echo (another base address)");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"vkdevice-sim: the Lumo q7150's bootloader on a pseudo-terminal"};
  Options options;
  addOptions(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : kExitUsage;
  }

  vk::sim::SimConfig& config = options.config;
  config.requireUnlock = app.count("--no-unlock") == 0;
  config.flashBytes = options.flashMb * kBytesPerMegabyte;
  if (options.timeScale > 0) vk::setTimeScale(options.timeScale);
  if (!options.loadFlash.empty() && !readFile(options.loadFlash, &config.initialFlash)) {
    std::fprintf(stderr, "cannot read %s\n", options.loadFlash.c_str());
    return kExitFailure;
  }
  if (options.rapiPort >= 0) {
    config.os.enabled = true;
    config.os.port = static_cast<uint16_t>(options.rapiPort);
  }
  if (!options.deviceData.empty() && !splitDeviceData(options.deviceData, &config.os.deviceData)) {
    std::fprintf(stderr, "--device-data needs three texts separated by |\n");
    return kExitFailure;
  }
  if (!options.refuseCreate.empty()) {
    bool known = false;
    for (const RefusalName& row : kRefusals) {
      if (options.refuseCreate == row.name) {
        config.os.createRefusal = row.refusal;
        known = true;
      }
    }
    if (!known) {
      std::fprintf(stderr, "--refuse-create takes \"exists\" or \"denied\"\n");
      return kExitFailure;
    }
  }
  if (options.log) {
    config.lineObserver = [](const std::string& line) {
      std::fprintf(stderr, "< %s\n", printable(line).c_str());
    };
  }

  // Block the stop signals before the bootloader thread starts, so that only
  // sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGUSR1);
  sigaddset(&stopSignals, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  const bool withOs = config.os.enabled;
  vk::sim::DeviceSim sim(std::move(config));
  if (!sim.start()) {
    std::fprintf(stderr, withOs ? "cannot open a pseudo-terminal or the remote API port\n"
                                : "cannot open a pseudo-terminal\n");
    return kExitFailure;
  }
  std::printf("PORT %s\n", sim.portPath().c_str());
  if (sim.os()) std::printf("RAPI 127.0.0.1:%u\n", static_cast<unsigned>(sim.rapiPort()));
  std::fflush(stdout);

  int signal = 0;
  for (;;) {
    sigwait(&stopSignals, &signal);
    if (signal != SIGUSR1 && signal != SIGUSR2) break;
    if (sim.os()) sim.os()->setAcLineStatus(signal == SIGUSR1 ? kAcOnline : kAcOffline);
  }
  sim.stop();
  if (options.stats) {
    std::printf("RECEIVED %llu\nSENT %llu\n", static_cast<unsigned long long>(sim.bytesReceived()),
                static_cast<unsigned long long>(sim.bytesSent()));
    std::fflush(stdout);
  }
  if (!options.dumpFlash.empty() && !writeFile(options.dumpFlash, sim.flash())) {
    std::fprintf(stderr, "cannot write %s\n", options.dumpFlash.c_str());
    return kExitFailure;
  }
  return 0;
}
