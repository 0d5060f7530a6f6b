// Throughput of the checksum: the summing loop on a buffer in memory, and the
// whole pass over an image file (VK_BENCH_IMAGE, or a generated 64 MiB image).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "flash/image_builder.h"
#include "flash/image_checksum.h"
#include "flash/rom_image.h"
#include "platform/file_system.h"

namespace {

constexpr uint64_t kGeneratedImageSize = 64ull << 20;

std::vector<uint8_t> randomBuffer() {
  std::vector<uint8_t> data(vk::kChecksumBufferSize);
  std::mt19937 random(1);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
  return data;
}

void sumBuffer(benchmark::State& state, vk::MaskedSumForm form) {
  std::vector<uint8_t> data = randomBuffer();
  for (auto _ : state) benchmark::DoNotOptimize(form.sum(data.data(), data.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

// One benchmark per form of the summing loop that this processor runs.
const bool kSumFormsRegistered = [] {
  for (const vk::MaskedSumForm& form : vk::maskedSumForms()) {
    benchmark::RegisterBenchmark((std::string("SumMaskedBytes/256KiB/") + form.name).c_str(),
                                 sumBuffer, form);
  }
  return true;
}();

// The image to check: VK_BENCH_IMAGE, or one generated once in the temporary
// directory (removed at exit).
const std::string& benchImage() {
  static const std::string path = [] {
    if (const char* given = std::getenv("VK_BENCH_IMAGE")) return std::string(given);
    std::string generated =
        (std::filesystem::temp_directory_path() / "vkbench-checksum.nbf").string();
    vk::ImageRecipe recipe;
    recipe.totalSize = kGeneratedImageSize;
    if (vk::buildImage(generated, recipe) != vk::BuildStatus::ok) return std::string();
    std::atexit([] { std::filesystem::remove(benchImage()); });
    return generated;
  }();
  return path;
}

void checksumImageFile(benchmark::State& state) {
  const std::string& path = benchImage();
  std::error_code error;
  uint64_t size = std::filesystem::file_size(path, error);
  if (path.empty() || error) {
    state.SkipWithError("no image file");
    return;
  }
  vk::computeImageChecksum(path);  // into the page cache
  for (auto _ : state) {
    vk::ChecksumResult result = vk::computeImageChecksum(path);
    if (!result.valid()) state.SkipWithError("image checksum is not valid");
    benchmark::DoNotOptimize(result.computed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(checksumImageFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor for the pass above: the same reads through the same buffer size,
// without summing.
void readImageFileOnly(benchmark::State& state) {
  const std::string& path = benchImage();
  std::vector<uint8_t> buffer(vk::kChecksumBufferSize);
  uint64_t total = 0;
  for (auto _ : state) {
    vk::InputFile file;
    if (file.open(path) != vk::OpenError::none) {
      state.SkipWithError("no image file");
      return;
    }
    int64_t got = 0;
    while ((got = file.read(buffer.data(), buffer.size())) > 0) total += static_cast<uint64_t>(got);
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(readImageFileOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
