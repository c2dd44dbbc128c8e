// libFuzzer target over Sectorpack's list-file reader: the input is a list
// file opened into a fresh document, as File Open does, in a headless
// application (message boxes are recorded, not shown).  A list that opens
// is saved and opened again: whatever the document writes, it reads back
// the same.  Seeds: FuzzSeeds.sectorpack
// (tools/sectorpack/doc/tests/document_test.cpp).
#include <cstdint>
#include <cstdlib>

#include "mfc/app.h"
#include "mfc/profile.h"
#include "platform/fuzzsupport.h"
#include "sectorpack/document.h"
#include "window/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static wnd::HeadlessBackend backend;
  static mfc::MemoryProfile profile;
  static mfc::ScopedApp app(&backend, &profile, "Sectorpack");
  backend.ClearBoxes();
  std::string in = kitfuzz::WriteFile("in.lst", data, size);
  sp::CSectorpackDoc doc;
  if (!doc.OnOpenDocument(in)) return 0;
  std::string out = kitfuzz::Dir() + "/out.lst";
  if (!doc.OnSaveDocument(out)) return 0;
  sp::CSectorpackDoc back;
  if (!back.OnOpenDocument(out) || back.block_size != doc.block_size || back.home_dir != doc.home_dir ||
      back.output_path != doc.output_path || back.List().Count() != doc.List().Count())
    abort();
  for (int32_t i = 0; i < doc.List().Count(); i++)
    if (back.List().Slot(i).name != doc.List().Slot(i).name || back.List().Slot(i).size != doc.List().Slot(i).size)
      abort();
  return 0;
}
