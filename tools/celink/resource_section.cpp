/*
 * Lays out a resource section whose directory levels are type, id and language.
 * buildResourceSection sorts the resources by that key and keeps one per key, then DirectoryWriter
 * writes each directory followed depth-first by its subdirectories, recording where each leaf
 * entry's offset goes. The data entries and the resource data are appended after the whole tree,
 * and each leaf is then patched to point at its data entry.
 */
#include "resource_section.h"

#include <algorithm>
#include <functional>
#include <tuple>

#include "pe_format.h"

namespace celink {
namespace {

using Key = std::function<uint16_t(const Resource&)>;

// Writes one directory whose entries are the distinct keys of
// resources[begin, end) at `level`, and below it the next level; data entries
// are filled in later, so leaves record where they point.
struct DirectoryWriter {
  const std::vector<Resource>& resources;
  std::vector<Key> levels;
  Bytes out;
  // Leaves come out in sorted resource order, one per resource once duplicates are removed, so
  // leafSlots[i] belongs to resources[i].
  std::vector<uint32_t> leafSlots;  // offset of each leaf's data entry pointer

  void directory(size_t begin, size_t end, size_t level) {
    // Each group is a key value with the [first, end) range of adjacent resources sharing it; the
    // sort keeps equal keys together.
    std::vector<std::pair<uint16_t, std::pair<size_t, size_t>>> groups;
    for (size_t i = begin; i < end; ++i) {
      uint16_t id = levels[level](resources[i]);
      if (groups.empty() || groups.back().first != id) groups.push_back({id, {i, i}});
      groups.back().second.second = i + 1;
    }
    size_t at = out.size();
    out.resize(at + pe::kResourceDirectorySize + groups.size() * pe::kResourceEntrySize, 0);
    put16(out, at + 14, static_cast<uint16_t>(groups.size()));  // number of ID entries
    for (size_t g = 0; g < groups.size(); ++g) {
      size_t entry = at + pe::kResourceDirectorySize + g * pe::kResourceEntrySize;
      put32(out, entry, groups[g].first);
      if (level + 1 == levels.size()) {
        leafSlots.push_back(static_cast<uint32_t>(entry + 4));
        continue;
      }
      // The child directory is written next, at the current end of the buffer; the high bit marks
      // the entry as a subdirectory.
      put32(out, entry + 4, static_cast<uint32_t>(out.size()) | pe::kResourceSubdirectoryFlag);
      directory(groups[g].second.first, groups[g].second.second, level + 1);
    }
  }
};

}  // namespace

Bytes buildResourceSection(std::vector<Resource> resources, uint32_t sectionRva) {
  std::sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
    return std::tie(a.type, a.id, a.language) < std::tie(b.type, b.id, b.language);
  });
  auto sameKey = [](const Resource& a, const Resource& b) {
    return std::tie(a.type, a.id, a.language) == std::tie(b.type, b.id, b.language);
  };
  resources.erase(std::unique(resources.begin(), resources.end(), sameKey), resources.end());
  DirectoryWriter writer{
      resources,
      {[](const Resource& r) { return r.type; }, [](const Resource& r) { return r.id; },
       [](const Resource& r) { return r.language; }},
      {},
      {}};
  // No resources yield an empty section.
  if (resources.empty()) return {};
  writer.directory(0, resources.size(), 0);
  Bytes& out = writer.out;

  size_t entries = out.size();
  out.resize(entries + resources.size() * pe::kResourceDataEntrySize, 0);
  for (size_t i = 0; i < resources.size(); ++i) {
    uint32_t entry = static_cast<uint32_t>(entries + i * pe::kResourceDataEntrySize);
    put32(out, writer.leafSlots[i], entry);
    padTo(out, 4);
    // The data entry holds an RVA, so the section's own RVA is added to the data's offset in the
    // section.
    put32(out, entry, sectionRva + static_cast<uint32_t>(out.size()));
    put32(out, entry + 4, static_cast<uint32_t>(resources[i].data.size()));
    out.insert(out.end(), resources[i].data.begin(), resources[i].data.end());
  }
  padTo(out, 4);
  return out;
}

}  // namespace celink
