#include "cli/command_report.h"

#include <fmt/format.h>

#include <cstdio>

#include "operations/flash_record.h"
#include "operations/printable.h"

namespace vk::cli {
namespace {

constexpr const char* kSharedKeys[] = {"command", "ok", "exitCode", "error"};

bool isShared(const std::string& key) {
  for (const char* shared : kSharedKeys) {
    if (key == shared) return true;
  }
  return false;
}

// Any JSON as ordered JSON; invalid UTF-8 is replaced rather than thrown on.
nlohmann::ordered_json ordered(const nlohmann::json& value) {
  return nlohmann::ordered_json::parse(jsonText(value, -1));
}

std::string logValue(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : jsonText(value, -1);
}

}  // namespace

void CommandReport::begin(std::string command, bool json) {
  std::lock_guard<std::mutex> lock(mutex_);
  command_ = std::move(command);
  json_ = json;
  startedAt_ = localDateTimeText();
}

bool CommandReport::json() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return json_;
}

void CommandReport::set(const std::string& key, nlohmann::json value) {
  if (isShared(key)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  fields_[key] = std::move(value);
}

void CommandReport::merge(const nlohmann::json& fields) {
  for (const auto& [key, value] : fields.items()) set(key, value);
}

void CommandReport::note(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failed_) return;
  failed_ = true;
  failureText_ = text;
}

void CommandReport::error(int number, const std::string& text) {
  note(text);
  fmt::print(stderr, "vkflash: error {}: {}\n", number, text);
  std::fflush(stderr);
}

void CommandReport::failure(const std::string& text) {
  note(text);
  fmt::print(stderr, "vkflash: {}\n", text);
  std::fflush(stderr);
}

std::string CommandReport::failureText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failureText_;
}

bool CommandReport::logTo(const std::string& path) {
  if (path.empty()) return true;
  if (!canAppendTo(path)) {
    failure(fmt::format("cannot write the log '{}'", printable(path)));
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  logPath_ = path;
  return true;
}

nlohmann::ordered_json CommandReport::object(int exitCode) const {
  std::lock_guard<std::mutex> lock(mutex_);
  nlohmann::ordered_json out;
  out["command"] = nullptr;
  if (!command_.empty()) out["command"] = command_;
  out["ok"] = exitCode == 0;
  out["exitCode"] = exitCode;
  out["error"] = nullptr;
  if (exitCode != 0) out["error"] = {{"number", exitCode}, {"text", failureText_}};
  for (const auto& [key, value] : fields_.items()) out[key] = ordered(value);
  return out;
}

std::string CommandReport::logEntry(int exitCode) const {
  std::string error = failureText();
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text = fmt::format("{} vkflash {}: {} (exit {}){}\n", startedAt_, command_,
                                 exitCode == 0 ? "done" : "failed", exitCode,
                                 exitCode == 0 || error.empty() ? "" : ": " + error);
  for (const auto& [key, value] : fields_.items()) {
    text += fmt::format("  {}: {}\n", key, logValue(value));
  }
  return text + "\n";
}

void CommandReport::finish(int exitCode) {
  std::string logPath;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return;
    finished_ = true;
    logPath = logPath_;
  }
  if (json()) {
    std::string text =
        object(exitCode).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    fmt::print("{}\n", text);
    std::fflush(stdout);
  }
  if (!logPath.empty() && !appendToFile(logPath, logEntry(exitCode))) {
    fmt::print(stderr, "vkflash: cannot write the log '{}'\n", printable(logPath));
  }
}

CommandReport& commandReport() {
  static CommandReport report;
  return report;
}

}  // namespace vk::cli
