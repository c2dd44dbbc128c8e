/*
** The plug-in library's entry points.  Loading the library keeps its
** module handle and sets up the host's controls once.
*/
#include <dlfcn.h>

#include "exporthost/host.h"
#include "meshout/classdesc.h"
#include "meshout/meshout.h"
#include "meshout/texts.h"

namespace {

// Handle of this library, filled by entry_attach; it stays nullptr when dladdr fails.
exporthost::ModuleHandle entry_module = nullptr;
bool entry_controls_ready = false;

// Runs as a load-time constructor, before the host calls any exported function. It asks dladdr for
// the library that holds entry_attach and keeps that library's base address as the module handle.
__attribute__((constructor)) void entry_attach() {
  Dl_info info;
  if (dladdr((void *)&entry_attach, &info)) entry_module = info.dli_fbase;
  // The flag lets the controls be set up at most once, even if the constructor runs again.
  if (!entry_controls_ready) {
    entry_controls_ready = true;
    exporthost::InitCustomControls(entry_module);
    exporthost::InitCommonControls();
  }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) const char *LibDescription() {
  return meshout::Texts().libDescription.c_str();
}

// The library offers one class, so LibClassDesc answers only for index 0 and gives nullptr
// otherwise.
__attribute__((visibility("default"))) int32_t LibNumberClasses() { return 1; }

__attribute__((visibility("default"))) exporthost::ClassDesc *LibClassDesc(int32_t i) {
  return i == 0 ? meshout::GetMeshoutClassDesc() : nullptr;
}

// Answers the host interface version, not kMeshoutVersion.
__attribute__((visibility("default"))) uint32_t LibVersion() { return exporthost::kPluginInterfaceVersion; }

}
