// celink: links one ARM ELF relocatable object into a Windows CE DLL.
//
//   celink --def module.def [--version version.txt] --out library.dll object.o
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "elf_object.h"
#include "linker.h"
#include "module_def.h"
#include "pe_writer.h"
#include "version_info.h"

namespace {

// Paths taken from the command line; `version` stays empty when --version is not given.
struct Options {
  std::string def, version, out, object;
};

// Each flag consumes the argument after it, and a repeated flag keeps its last value; only one
// non-flag argument, the object path, is allowed. A flag given last without a value, an unknown
// option, an empty argument or a second object path fails, as does a missing --def, --out or
// object.
bool parseOptions(int argc, char** argv, Options& o) {
  struct Flag {
    const char* name;
    // Pointer to the Options member that receives the flag's value, so one loop serves every flag.
    std::string Options::*field;
  };
  const Flag flags[] = {
      {"--def", &Options::def}, {"--version", &Options::version}, {"--out", &Options::out}};
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool matched = false;
    for (const Flag& f : flags) {
      if (arg == f.name && i + 1 < argc) {
        o.*f.field = argv[++i];
        matched = true;
      }
    }
    if (!matched && !arg.empty() && arg[0] != '-' && o.object.empty()) {
      o.object = arg;
      matched = true;
    }
    if (!matched) return false;
  }
  return !o.def.empty() && !o.out.empty() && !o.object.empty();
}

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Prints the message with the tool's prefix to stderr and returns exit status 1, so main can
// return its result directly.
int fail(const std::string& what) {
  std::fprintf(stderr, "celink: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parseOptions(argc, argv, o)) {
    return fail("usage: celink --def module.def [--version version.txt] --out out.dll in.o");
  }
  std::string text, error;
  celink::ModuleDef def;
  if (!readFile(o.def, text)) return fail("cannot read " + o.def);
  if (!celink::parseModuleDef(text, def, error)) return fail(o.def + ": " + error);

  celink::VersionInfo version;
  // Without --version, linkImage gets a null pointer and the image gets no resource section.
  bool haveVersion = !o.version.empty();
  if (haveVersion && !readFile(o.version, text)) return fail("cannot read " + o.version);
  if (haveVersion && !celink::parseVersionInfo(text, version, error)) {
    return fail(o.version + ": " + error);
  }

  celink::ElfObject object;
  if (!readFile(o.object, text)) return fail("cannot read " + o.object);
  if (!celink::readElfObject(celink::Bytes(text.begin(), text.end()), object, error)) {
    return fail(o.object + ": " + error);
  }

  celink::PeImage image;
  if (!celink::linkImage(object, def, haveVersion ? &version : nullptr, image, error)) {
    return fail(o.object + ": " + error);
  }
  celink::Bytes bytes = celink::writePeImage(image);
  // The output file is opened only after linking succeeded, so a failed link never creates or
  // truncates it; a failed write shows up when the stream is tested afterwards.
  std::ofstream out(o.out, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) return fail("cannot write " + o.out);
  return 0;
}
