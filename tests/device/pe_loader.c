#include "pe_loader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

enum {
  kMaxFileBytes = 1 << 20,
  kMachineArm = 0x01C0,
  kSubsystemWindowsCe = 9,
  kDirExport = 0,
  kDirImport = 1,
  kDirBaseReloc = 5,
  kRelocHighLow = 3,
  kRelocAbsolute = 0,
  kPageSize = 0x1000
};

static uint32_t rd32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
static uint16_t rd16(const uint8_t* p) {
  return (uint16_t)(p[0] | p[1] << 8);
}

static int fail(const char* what) {
  fprintf(stderr, "loader: %s\n", what);
  return 0;
}

static uint8_t* readWholeFile(const char* path, long* size) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  uint8_t* bytes = malloc(kMaxFileBytes);
  *size = bytes ? (long)fread(bytes, 1, kMaxFileBytes, f) : 0;
  fclose(f);
  return bytes;
}

typedef struct Headers {
  const uint8_t* file;
  const uint8_t* optional;
  const uint8_t* sections;
  uint16_t sectionCount;
} Headers;

static int parseHeaders(const uint8_t* file, long size, Headers* h) {
  if (size < 0x40 || file[0] != 'M' || file[1] != 'Z') return fail("no MZ header");
  uint32_t nt = rd32(file + 0x3C);
  if ((long)nt + 24 + 224 > size || memcmp(file + nt, "PE\0\0", 4) != 0) return fail("no PE");
  if (rd16(file + nt + 4) != kMachineArm) return fail("not an ARM image");
  h->file = file;
  h->optional = file + nt + 24;
  h->sectionCount = rd16(file + nt + 6);
  h->sections = h->optional + rd16(file + nt + 20);
  if (rd16(h->optional + 68) != kSubsystemWindowsCe) return fail("not a Windows CE image");
  return 1;
}

static uint32_t directoryRva(const Headers* h, int index) {
  return rd32(h->optional + 96 + 8 * index);
}

static int mapSections(const Headers* h, long size, uint8_t* base, uint32_t imageSize) {
  for (int i = 0; i < h->sectionCount; ++i) {
    const uint8_t* s = h->sections + 40 * i;
    uint32_t rva = rd32(s + 12), rawSize = rd32(s + 16), raw = rd32(s + 20);
    uint32_t virtualSize = rd32(s + 8);
    uint32_t copy = rawSize < virtualSize ? rawSize : virtualSize;
    if ((long)raw + (long)copy > size || rva + virtualSize > imageSize) return fail("bad section");
    memcpy(base + rva, h->file + raw, copy);
  }
  return 1;
}

static int relocate(const Headers* h, uint8_t* base, uint32_t delta, uint32_t imageSize) {
  uint32_t at = directoryRva(h, kDirBaseReloc);
  uint32_t end = at + rd32(h->optional + 96 + 8 * kDirBaseReloc + 4);
  while (at < end) {
    uint32_t page = rd32(base + at), blockSize = rd32(base + at + 4);
    if (blockSize < 8 || at + blockSize > end) return fail("bad relocation block");
    for (uint32_t e = at + 8; e < at + blockSize; e += 2) {
      uint16_t entry = rd16(base + e);
      if (entry >> 12 == kRelocAbsolute) continue;
      if (entry >> 12 != kRelocHighLow) return fail("unexpected relocation type");
      uint32_t target = page + (entry & 0xFFF);
      if (target + 4 > imageSize) return fail("relocation outside the image");
      uint32_t value = rd32(base + target) + delta;
      memcpy(base + target, &value, 4);
    }
    at += blockSize;
  }
  return 1;
}

static void* bound(const OrdinalBinding* bindings, int count, uint16_t ordinal) {
  for (int i = 0; i < count; ++i) {
    if (bindings[i].ordinal == ordinal) return bindings[i].function;
  }
  return NULL;
}

static int bindImports(const Headers* h, uint8_t* base, const OrdinalBinding* bindings, int count) {
  for (uint32_t d = directoryRva(h, kDirImport); rd32(base + d + 12) != 0; d += 20) {
    if (strcmp((const char*)base + rd32(base + d + 12), "COREDLL.dll") != 0) {
      return fail("import from a library other than COREDLL.dll");
    }
    uint32_t lookup = rd32(base + d), slots = rd32(base + d + 16);
    for (uint32_t i = 0; rd32(base + lookup + 4 * i) != 0; ++i) {
      uint32_t entry = rd32(base + lookup + 4 * i);
      void* function = bound(bindings, count, (uint16_t)entry);
      if (!(entry & 0x80000000u) || function == NULL) return fail("import not by known ordinal");
      uint32_t address = (uint32_t)(uintptr_t)function;
      memcpy(base + slots + 4 * i, &address, 4);
    }
  }
  return 1;
}

int loadImage(const char* path, const OrdinalBinding* bindings, int bindingCount,
              LoadedImage* out) {
  long size = 0;
  uint8_t* file = readWholeFile(path, &size);
  Headers h = {0};
  if (!file) return fail("cannot read the DLL");
  if (!parseHeaders(file, size, &h)) return 0;
  uint32_t imageSize = rd32(h.optional + 56);
  out->preferredBase = rd32(h.optional + 28);
  out->entryRva = rd32(h.optional + 16);
  out->base =
      mmap(NULL, imageSize, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (out->base == MAP_FAILED) return fail("cannot map the image");
  uint32_t delta = (uint32_t)(uintptr_t)out->base - out->preferredBase;
  if (delta == 0) return fail("mapped at the preferred base: relocation not exercised");
  uint32_t headersSize = rd32(h.optional + 60);
  if (headersSize > (uint32_t)size || headersSize > imageSize) return fail("bad header size");
  memcpy(out->base, file, headersSize);
  int ok = mapSections(&h, size, out->base, imageSize) &&
           relocate(&h, out->base, delta, imageSize) &&
           bindImports(&h, out->base, bindings, bindingCount);
  free(file);
  __builtin___clear_cache((char*)out->base, (char*)out->base + imageSize);
  return ok;
}

void* findExport(const LoadedImage* image, const char* name) {
  const uint8_t* base = image->base;
  const uint8_t* optional = base + rd32(base + 0x3C) + 24;
  uint32_t dir = rd32(optional + 96 + 8 * kDirExport);
  if (dir == 0) return NULL;
  uint32_t names = rd32(base + dir + 24), functions = rd32(base + dir + 28);
  uint32_t namePointers = rd32(base + dir + 32), ordinals = rd32(base + dir + 36);
  for (uint32_t i = 0; i < names; ++i) {
    if (strcmp((const char*)base + rd32(base + namePointers + 4 * i), name) == 0) {
      uint16_t index = rd16(base + ordinals + 2 * i);
      return (void*)(base + rd32(base + functions + 4 * index));
    }
  }
  return NULL;
}
