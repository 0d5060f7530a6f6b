// The summing loop is the hot path of the checksum pass: it must keep up with
// reads from the page cache, so it works on whole vectors (SSE2's sum of
// absolute differences against zero adds sixteen bytes in one instruction,
// AVX2's thirty-two where the processor has it) or, without SSE2, on 64-bit
// words split into 16-bit lanes.
#include "flash/image_checksum.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// GCC and Clang on x86-64 can build one function for AVX2 and pick it at run
// time.
#if defined(__x86_64__) && defined(__GNUC__)
#define VK_CHECKSUM_AVX2 1
#include <immintrin.h>
#endif

namespace vk {
namespace {

constexpr uint64_t kWordMask = 0xFEFEFEFEFEFEFEFEull;
constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
constexpr uint64_t kLaneMask = 0xFFFF;
constexpr unsigned kLaneBits = 16;
constexpr unsigned kLanesPerWord = 4;
constexpr unsigned kBitsPerByte = 8;
// Each 16-bit lane gains at most 2 * 254 per word: 128 words cannot overflow it.
constexpr size_t kWordsPerLaneFold = 128;

uint64_t sumTail(const uint8_t* data, size_t count) {
  uint64_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum += data[i] & kChecksumByteMask;
  return sum;
}

// Exact sum of the four 16-bit lanes of `lanes`.
uint64_t foldLanes(uint64_t lanes) {
  uint64_t sum = 0;
  for (unsigned lane = 0; lane < kLanesPerWord; ++lane) {
    sum += (lanes >> (lane * kLaneBits)) & kLaneMask;
  }
  return sum;
}

#if defined(__SSE2__)
constexpr size_t kVectorBytes = 16;
constexpr size_t kVectorsPerStep = 4;
constexpr size_t kStepBytes = kVectorBytes * kVectorsPerStep;

inline __m128i maskedSad(const uint8_t* data, __m128i mask) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  return _mm_sad_epu8(_mm_and_si128(bytes, mask), _mm_setzero_si128());
}

uint64_t sumVectors(const uint8_t* data, size_t count) {
  const __m128i mask = _mm_set1_epi8(static_cast<char>(kChecksumByteMask));
  __m128i acc0 = _mm_setzero_si128();
  __m128i acc1 = _mm_setzero_si128();
  __m128i acc2 = _mm_setzero_si128();
  __m128i acc3 = _mm_setzero_si128();
  size_t i = 0;
  for (; i + kStepBytes <= count; i += kStepBytes) {
    acc0 = _mm_add_epi64(acc0, maskedSad(data + i, mask));
    acc1 = _mm_add_epi64(acc1, maskedSad(data + i + kVectorBytes, mask));
    acc2 = _mm_add_epi64(acc2, maskedSad(data + i + 2 * kVectorBytes, mask));
    acc3 = _mm_add_epi64(acc3, maskedSad(data + i + 3 * kVectorBytes, mask));
  }
  for (; i + kVectorBytes <= count; i += kVectorBytes) {
    acc0 = _mm_add_epi64(acc0, maskedSad(data + i, mask));
  }
  __m128i total = _mm_add_epi64(_mm_add_epi64(acc0, acc1), _mm_add_epi64(acc2, acc3));
  uint64_t lanes[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), total);
  return lanes[0] + lanes[1] + sumTail(data + i, count - i);
}
#endif

#if defined(VK_CHECKSUM_AVX2)
constexpr size_t kWideVectorBytes = 32;
constexpr size_t kWideStepBytes = kWideVectorBytes * 2;

__attribute__((target("avx2"))) inline __m256i maskedWideSad(const uint8_t* data, __m256i mask) {
  __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
  return _mm256_sad_epu8(_mm256_and_si256(bytes, mask), _mm256_setzero_si256());
}

__attribute__((target("avx2"))) uint64_t sumWideVectors(const uint8_t* data, size_t count) {
  const __m256i mask = _mm256_set1_epi8(static_cast<char>(kChecksumByteMask));
  __m256i acc0 = _mm256_setzero_si256();
  __m256i acc1 = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + kWideStepBytes <= count; i += kWideStepBytes) {
    acc0 = _mm256_add_epi64(acc0, maskedWideSad(data + i, mask));
    acc1 = _mm256_add_epi64(acc1, maskedWideSad(data + i + kWideVectorBytes, mask));
  }
  uint64_t lanes[4];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), _mm256_add_epi64(acc0, acc1));
  return lanes[0] + lanes[1] + lanes[2] + lanes[3] + sumVectors(data + i, count - i);
}

bool hasAvx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}
#endif

}  // namespace

uint64_t sumMaskedBytesPortable(const uint8_t* data, size_t count) {
  uint64_t sum = 0;
  size_t i = 0;
  while (count - i >= sizeof(uint64_t)) {
    size_t words = (count - i) / sizeof(uint64_t);
    if (words > kWordsPerLaneFold) words = kWordsPerLaneFold;
    uint64_t lanes = 0;
    for (size_t w = 0; w < words; ++w, i += sizeof(uint64_t)) {
      uint64_t word;
      std::memcpy(&word, data + i, sizeof word);
      word &= kWordMask;
      lanes += (word & kEvenBytes) + ((word >> kBitsPerByte) & kEvenBytes);
    }
    sum += foldLanes(lanes);
  }
  return sum + sumTail(data + i, count - i);
}

uint64_t sumMaskedBytes(const uint8_t* data, size_t count) {
#if defined(VK_CHECKSUM_AVX2)
  if (hasAvx2()) return sumWideVectors(data, count);
#endif
#if defined(__SSE2__)
  return sumVectors(data, count);
#else
  return sumMaskedBytesPortable(data, count);
#endif
}

std::vector<MaskedSumForm> maskedSumForms() {
  std::vector<MaskedSumForm> forms = {{"portable", sumMaskedBytesPortable}};
#if defined(__SSE2__)
  forms.push_back({"sse2", sumVectors});
#endif
#if defined(VK_CHECKSUM_AVX2)
  if (hasAvx2()) forms.push_back({"avx2", sumWideVectors});
#endif
  return forms;
}

}  // namespace vk
