// The one result of a vkflash command: the error line on stderr as it
// happens ("vkflash: error N: text" or "vkflash: text"), and with --json
// exactly one JSON object on stdout at the end, in the schema every command
// shares:
//   command   the command's name (null when none was named)
//   ok        true when the exit code is 0
//   exitCode  the process's exit code
//   error     null when ok, else {"number": the exit code, "text": the
//             first failure's text as stderr shows it after "vkflash: " and
//             "error N: "}
// followed by the command's own fields. With --log FILE the same result is
// appended to FILE as a few text lines.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace vk::cli {

class CommandReport {
 public:
  // Called by main before the command line is parsed.
  void begin(std::string command, bool json);
  bool json() const;

  // The command's own fields; the shared ones above cannot be replaced.
  void set(const std::string& key, nlohmann::json value);
  void merge(const nlohmann::json& fields);

  // "vkflash: error N: text" on stderr; the first failure is the report's.
  void error(int number, const std::string& text);
  // "vkflash: text" on stderr: a failure whose text carries no number.
  void failure(const std::string& text);
  // A failure already shown in another form (a table row, a line per
  // handheld): recorded, not printed.
  void note(const std::string& text);
  // The first failure's text, empty when none.
  std::string failureText() const;

  // --log FILE: the result is appended to `path` when the command ends.
  // False (after the error line) when it cannot be written; true without
  // a path.
  bool logTo(const std::string& path);

  // Prints the JSON object (with --json) and appends the log entry (with
  // --log) once; later calls do nothing. Safe from any thread, so a run
  // that ends the process from an interrupt's thread reports too.
  void finish(int exitCode);

  nlohmann::ordered_json object(int exitCode) const;
  std::string logEntry(int exitCode) const;

 private:
  mutable std::mutex mutex_;
  std::string command_;
  std::string startedAt_;
  bool json_ = false;
  bool finished_ = false;
  std::string logPath_;
  nlohmann::json fields_ = nlohmann::json::object();
  bool failed_ = false;
  std::string failureText_;
};

// The report of this process's command.
CommandReport& commandReport();

}  // namespace vk::cli
