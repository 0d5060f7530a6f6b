#include "patch/patch_log.h"

#include <cstdio>

#include "patch/patch_constants.h"
#include "platform/file_system.h"
#include "platform/local_time.h"

namespace vk {

void appendPatchLog(const std::string& path, std::string_view text) {
  if (path.empty() || text.empty()) return;
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) return;  // the line is lost; the run goes on
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

std::string patchLogLine(int hour, int minute, int second, std::string_view text) {
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d ", hour, minute, second);
  std::string line(stamp);
  line.append(text);
  line.append("\r\n");
  return line;
}

void PatchLog::start(const std::string& workDirectory) {
  std::lock_guard<std::mutex> lock(mutex_);
  path_.clear();
  if (workDirectory.empty()) return;
  path_ = joinPath(workDirectory, std::string(patch::kLogFileName)).value_or(std::string());
  if (!path_.empty()) std::remove(path_.c_str());
}

void PatchLog::logPatchStep(std::string_view text) {
  std::tm local = localTimeNow();
  std::string line = patchLogLine(local.tm_hour, local.tm_min, local.tm_sec, text);
  std::lock_guard<std::mutex> lock(mutex_);
  appendPatchLog(path_, line);
}

}  // namespace vk
