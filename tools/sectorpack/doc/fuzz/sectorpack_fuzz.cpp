// libFuzzer target over Sectorpack's list-file reader: the input is a list
// file opened into a fresh document, as File Open does, in a headless
// application (message boxes are recorded, not shown).  A list that opens
// is saved and opened again: whatever the document writes, it reads back
// the same, every field of the header and of each entry (name, align
// flag, time stamp, size, in use).  A list that opened and then cannot be
// saved is a finding too, but for the one refusal the document makes on
// purpose: a text that fills its whole field (no terminator) is read, and
// saving it is refused, writing nothing.  Seeds: FuzzSeeds.sectorpack
// (tools/sectorpack/doc/tests/document_test.cpp).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "mfc/app.h"
#include "mfc/profile.h"
#include "platform/fuzzsupport.h"
#include "sectorpack/document.h"
#include "window/headless.h"

namespace {

[[noreturn]] void Mismatch(const char *what, int32_t entry) {
  std::fprintf(stderr, "sectorpack_fuzz: the saved list reads back with another %s (entry %d)\n", what, (int)entry);
  abort();
}

/* Whether a text of d fills its field, leaving no room for a terminator. */
bool FillsAField(const sp::CSectorpackDoc &d) {
  if (d.home_dir.size() >= sp::kListPathField || d.output_path.size() >= sp::kListPathField) return true;
  for (int32_t i = 0; i < d.List().Count(); i++)
    if (d.List().Slot(i).name.size() >= sp::kListNameField) return true;
  return false;
}

void CompareEntries(const sp::CFileList &a, const sp::CFileList &b) {
  for (int32_t i = 0; i < a.Count(); i++) {
    const sp::CFileEntry &x = a.Slot(i), &y = b.Slot(i);
    if (x.name != y.name) Mismatch("name", i);
    if (x.align != y.align) Mismatch("align flag", i);
    if (x.time != y.time) Mismatch("time stamp", i);
    if (x.size != y.size) Mismatch("size", i);
    if (x.in_use != y.in_use) Mismatch("in-use flag", i);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static wnd::HeadlessBackend backend;
  static mfc::MemoryProfile profile;
  static mfc::ScopedApp app(&backend, &profile, "Sectorpack");
  backend.ClearBoxes();
  std::string in = kitfuzz::WriteFile("in.lst", data, size);
  sp::CSectorpackDoc doc;
  if (!doc.OnOpenDocument(in)) return 0;
  std::string out = kitfuzz::Dir() + "/out.lst";
  std::remove(out.c_str());
  bool saved = doc.OnSaveDocument(out);
  if (FillsAField(doc)) {
    if (saved || access(out.c_str(), F_OK) == 0) {
      std::fprintf(stderr, "sectorpack_fuzz: a text that fills its field was written\n");
      abort();
    }
    return 0;
  }
  if (!saved) {
    std::fprintf(stderr, "sectorpack_fuzz: a list that opened cannot be saved: %s\n",
                 backend.Boxes().empty() ? "(no message)" : backend.Boxes().back().text.c_str());
    abort();
  }
  sp::CSectorpackDoc back;
  if (!back.OnOpenDocument(out)) {
    std::fprintf(stderr, "sectorpack_fuzz: a saved list does not open: %s\n",
                 backend.Boxes().empty() ? "(no message)" : backend.Boxes().back().text.c_str());
    abort();
  }
  if (back.block_size != doc.block_size) Mismatch("block size", -1);
  if (back.home_dir != doc.home_dir) Mismatch("home directory", -1);
  if (back.output_path != doc.output_path) Mismatch("output path", -1);
  if (back.List().Count() != doc.List().Count()) Mismatch("entry count", -1);
  CompareEntries(doc.List(), back.List());
  return 0;
}
