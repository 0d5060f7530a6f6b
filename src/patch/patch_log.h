// "PatchLog.log" in the work directory: one line per step, the local time
// as "%02d:%02d:%02d " then the text and "\r\n". Every run starts a new log.
// Each line opens, appends and closes the file on its own (the reader
// thread logs too).
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace vk {

// Appends `text` to the file at `path`, creating it; nothing when the path
// or the text is empty, or the file cannot be opened.
void appendPatchLog(const std::string& path, std::string_view text);

// A log line: "hh:mm:ss " + text + "\r\n".
std::string patchLogLine(int hour, int minute, int second, std::string_view text);

class PatchLog {
 public:
  // Logging goes to "<directory>/PatchLog.log"; the previous run's log is
  // deleted. An empty directory switches logging off.
  void start(const std::string& workDirectory);
  // One step at the current local time.
  void logPatchStep(std::string_view text);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::mutex mutex_;  // the two threads' lines never interleave
};

}  // namespace vk
