/* A minimal loader for the jump-code DLL on a 32-bit ARM Linux process:
 * maps the sections at their RVAs, applies the base relocations for the
 * address it got, and fills the import address table by ordinal. */
#ifndef VK_TESTS_DEVICE_PE_LOADER_H
#define VK_TESTS_DEVICE_PE_LOADER_H

#include <stdint.h>

typedef struct OrdinalBinding {
  uint16_t ordinal;
  void* function;
} OrdinalBinding;

typedef struct LoadedImage {
  uint8_t* base;
  uint32_t preferredBase;
  uint32_t entryRva;
} LoadedImage;

/* Returns 1 on success; on failure 0 with a message on stderr. */
int loadImage(const char* path, const OrdinalBinding* bindings, int bindingCount, LoadedImage* out);

/* The address of an exported function, or NULL. */
void* findExport(const LoadedImage* image, const char* name);

#endif
