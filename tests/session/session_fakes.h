// Recording fakes of the session's seams and front end. Every call lands in
// one shared log, so a test can check the order across seams.
#pragma once

#include <atomic>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "flash/ui_seam.h"
#include "platform/clock.h"
#include "platform/process_control.h"
#include "platform/remote_api.h"
#include "platform/settings_store.h"
#include "platform/settings_values.h"

namespace vk::test {

// Nominal times run at this fraction; sanitizer runs may raise it with
// VK_TEST_TIME_SCALE.
inline double sessionTimeScale() {
  const char* text = std::getenv("VK_TEST_TIME_SCALE");
  double value = text ? std::atof(text) : 0.0;
  return value > 0.0 ? value : 0.005;
}

class CallLog {
 public:
  void add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
  }
  std::vector<std::string> entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }
  // The entries that start with `prefix`, in order.
  std::vector<std::string> only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& entry : entries()) {
      if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

inline std::string narrow(const std::u16string& text) {
  return std::string(text.begin(), text.end());
}

class FakeRemoteApi : public RemoteApi {
 public:
  explicit FakeRemoteApi(CallLog& log) : log_(log) {}

  // Results of successive initEx calls; kRapiOk once empty.
  std::deque<RapiResult> initResults;
  // Outcomes of successive waits; waitOutcome once empty.
  std::deque<ConnectionWait> waitOutcomes;
  ConnectionWait waitOutcome = ConnectionWait::signalled;
  // createFile: a handle, or kInvalidRemoteHandle with this CeRapiGetError.
  bool createFails = false;
  uint32_t createError = kErrorAlreadyExists;
  // writeFile: the call (0-based) that fails, or that writes one byte less.
  int failWriteAt = -1;
  int shortWriteAt = -1;
  // invoke: result and reply per function name.
  std::map<std::string, RapiResult> invokeResults;
  std::map<std::string, std::vector<uint8_t>> invokeReplies;
  std::vector<std::vector<uint8_t>> invokeInputs;
  // Power: the AC line status, or -1 for a read that fails.
  std::atomic<int> acLineStatus{kAcOnline};
  std::atomic<int> powerReads{0};

  std::map<std::string, std::vector<uint8_t>> files;  // written files, by handheld path

  RapiResult initEx(RapiInitRecord& record) override {
    log_.add("init " + std::to_string(record.size));
    if (initResults.empty()) return kRapiOk;
    RapiResult result = initResults.front();
    initResults.pop_front();
    return result;
  }
  ConnectionWait waitForConnection(RapiInitRecord&, uint32_t ms) override {
    log_.add("wait " + std::to_string(ms));
    if (waitOutcomes.empty()) return waitOutcome;
    ConnectionWait outcome = waitOutcomes.front();
    waitOutcomes.pop_front();
    return outcome;
  }
  RapiResult uninit() override {
    log_.add("uninit");
    return kRapiOk;
  }
  RapiResult invoke(const std::u16string& library, const std::u16string& function,
                    const std::vector<uint8_t>& input, std::vector<uint8_t>* output) override {
    std::string name = narrow(function);
    log_.add("invoke " + narrow(library) + " " + name + " " + std::to_string(input.size()));
    invokeInputs.push_back(input);
    if (output) *output = invokeReplies[name];
    auto result = invokeResults.find(name);
    return result == invokeResults.end() ? kRapiOk : result->second;
  }
  RemoteHandle createFile(const std::u16string& path, uint32_t access, uint32_t share,
                          uint32_t disposition, uint32_t attributes) override {
    std::string name = narrow(path);
    log_.add("create " + name);
    if (access != kGenericWrite || share != kFileShareRead || disposition != kCreateAlways ||
        attributes != kFileAttributeNormal) {
      log_.add("create arguments wrong");
    }
    if (createFails) return kInvalidRemoteHandle;
    openPath_ = name;
    files[name].clear();
    return kHandle;
  }
  bool writeFile(RemoteHandle file, const uint8_t* data, uint32_t count,
                 uint32_t* written) override {
    log_.add("write " + std::to_string(count));
    int call = writes_++;
    if (file != kHandle || call == failWriteAt) return false;
    uint32_t taken = call == shortWriteAt && count > 0 ? count - 1 : count;
    files[openPath_].insert(files[openPath_].end(), data, data + taken);
    *written = taken;
    return true;
  }
  bool closeHandle(RemoteHandle file) override {
    log_.add(file == kHandle ? "close" : "close wrong handle");
    return true;
  }
  uint32_t rapiGetError() override {
    log_.add("rapi error");
    return createError;
  }
  uint32_t getLastError() override {
    log_.add("last error");
    return 0;
  }
  bool getSystemPowerStatusEx(PowerStatus* status, bool refresh) override {
    ++powerReads;
    if (!refresh) log_.add("power without refresh");
    int ac = acLineStatus;
    if (ac < 0) return false;
    status->bytes.fill(0);
    status->bytes[0] = static_cast<uint8_t>(ac);
    return true;
  }

 private:
  static constexpr RemoteHandle kHandle = 0x51;
  CallLog& log_;
  std::string openPath_;
  int writes_ = 0;
};

class FakeProcessControl : public ProcessControl {
 public:
  explicit FakeProcessControl(CallLog& log) : log_(log) {}

  std::optional<ActiveSyncVersion> version;
  std::optional<std::string> windowsVersion;
  std::optional<std::vector<ProcessEntry>> processes = std::vector<ProcessEntry>{};
  std::vector<WindowEntry> windows;
  std::optional<std::string> managerPath;
  // Runs as a program is started (what the started program finds).
  std::function<void()> onStart;

  std::optional<ActiveSyncVersion> activeSyncVersion() override { return version; }
  std::optional<std::string> windowsVersionText() override { return windowsVersion; }
  std::optional<std::vector<ProcessEntry>> listProcesses(ProcessListing how) override {
    log_.add(how == ProcessListing::psapi ? "list psapi" : "list toolhelp");
    return processes;
  }
  std::vector<WindowEntry> listTopLevelWindows() override {
    log_.add("list windows");
    return windows;
  }
  bool terminate(uint32_t processId) override {
    log_.add("terminate " + std::to_string(processId));
    return true;
  }
  std::optional<std::string> activeSyncManagerPath() override { return managerPath; }
  bool startProgram(const std::string& path) override {
    log_.add("start " + path);
    if (onStart) onStart();
    return true;
  }

 private:
  CallLog& log_;
};

// The registry key in memory, with switches for the failures a real key has.
class MemorySettingsStore : public SettingsStore {
 public:
  std::optional<SettingsValues> key;
  bool createFails = false;
  // enumValue answers this code at every index from `brokenFrom` on.
  uint32_t brokenFrom = 0xFFFFFFFFu;
  uint32_t brokenCode = 0;
  int enumCalls = 0;

  std::unique_ptr<SettingsKey> create() override {
    if (createFails) return nullptr;
    if (!key) key.emplace();
    return std::make_unique<Key>(*this);
  }
  std::unique_ptr<SettingsKey> openForRead() override {
    if (!key) return nullptr;
    return std::make_unique<Key>(*this);
  }
  bool deleteKey() override {
    bool existed = key.has_value();
    key.reset();
    return existed;
  }
  void put(const std::string& name, uint32_t type, const std::vector<uint8_t>& data) {
    if (!key) key.emplace();
    key->set(name, type, data.data(), static_cast<uint32_t>(data.size()));
  }

 private:
  class Key : public SettingsKey {
   public:
    explicit Key(MemorySettingsStore& store) : store_(store) {}
    bool setValue(const std::string& name, uint32_t type, const uint8_t* data,
                  uint32_t size) override {
      store_.key->set(name, type, data, size);
      return true;
    }
    uint32_t enumValue(uint32_t index, size_t nameCapacity, size_t dataCapacity,
                       SettingsValue* value) override {
      ++store_.enumCalls;
      if (index >= store_.brokenFrom) return store_.brokenCode;
      return store_.key->enumValue(index, nameCapacity, dataCapacity, value);
    }

   private:
    MemorySettingsStore& store_;
  };
};

// The front end: records pages and the Wait box in the shared log, and plays
// the Power warning page with a script.
class SessionUi : public FlowUi {
 public:
  explicit SessionUi(CallLog& log) : log_(log) {}

  // What the user does on the Power warning page: called with the page's
  // Next check; returns the page's result.
  std::function<int(const std::function<bool()>&)> powerPage = [](const auto&) { return 1; };
  std::map<int, std::string> strings;
  std::atomic<int> enabled{0};
  std::atomic<int> disabled{0};

  void showErrorPage(ErrorPage page) override {
    log_.add("page " + std::to_string(static_cast<int>(page)));
  }
  void requestClose() override { log_.add("close window"); }
  void showWaitBox() override { log_.add("wait box"); }
  void closeWaitBox() override { log_.add("wait box closed"); }
  int showPowerWarningPage(const std::function<bool()>& nextAllowed) override {
    log_.add("power page");
    return powerPage(nextAllowed);
  }
  void setPowerNextEnabled(bool on) override { ++(on ? enabled : disabled); }
  std::string uiText(int id) const override {
    auto found = strings.find(id);
    return found == strings.end() ? std::string() : found->second;
  }

 private:
  CallLog& log_;
};

}  // namespace vk::test
