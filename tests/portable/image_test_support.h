// Helpers for the image tests: a scratch directory, raw files, generated
// images and a front end that records what the engine asked of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "flash/image_builder.h"
#include "flash/ui_seam.h"

namespace vk::test {

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("vk-image-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    // Read-only files cannot be deleted on Windows: make everything writable first.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string path() const { return path_.string(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Overwrites the file's bytes from `offset` with `text`.
inline void patchBytes(const std::string& path, size_t offset, const std::string& text) {
  std::vector<uint8_t> bytes = readBytes(path);
  for (size_t i = 0; i < text.size(); ++i) bytes.at(offset + i) = static_cast<uint8_t>(text[i]);
  writeBytes(path, bytes);
}

// A small image (a few KB, odd length) with a valid checksum unless asked.
inline ImageRecipe smallImage(const std::string& model = "Zq Lumo q7150",
                              const std::string& language = "ENG") {
  ImageRecipe recipe;
  recipe.modelId = model;
  recipe.languageCode = language;
  recipe.totalSize = 4099;
  recipe.seed = 7;
  return recipe;
}

// Records every request as a short word: "hide", "page 104", "close",
// "wait", "wait closed".
class RecordingUi : public FlowUi {
 public:
  void showErrorPage(ErrorPage page) override {
    calls.push_back("page " + std::to_string(static_cast<int>(page)));
  }
  void requestClose() override { calls.push_back("close"); }
  void hideProgressPage() override { calls.push_back("hide"); }
  void showWaitBox() override { calls.push_back("wait"); }
  void closeWaitBox() override { calls.push_back("wait closed"); }

  std::vector<std::string> calls;
};

}  // namespace vk::test
