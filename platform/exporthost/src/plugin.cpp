/*
** Plug-in class bases and the loader of plug-in libraries.
*/
#include <dlfcn.h>

#include "exporthost/plugin.h"

namespace exporthost {

ClassDesc::~ClassDesc() = default;
SceneExport::~SceneExport() = default;

PluginLibrary::~PluginLibrary() { Close(); }

// Any library already open is closed first. RTLD_NOW resolves all symbols at load, so unresolved
// dependencies fail here rather than at first call. All four entry points are required: if one is
// missing, the library is closed and Open returns false.
bool PluginLibrary::Open(const std::string &path) {
  Close();
  error_.clear();
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char *e = dlerror();
    // dlerror can return null, so a message built from the path is used instead.
    error_ = e ? e : "cannot open " + path;
    return false;
  }
  description = (LibDescriptionFn)dlsym(handle_, "LibDescription");
  numberClasses = (LibNumberClassesFn)dlsym(handle_, "LibNumberClasses");
  classDesc = (LibClassDescFn)dlsym(handle_, "LibClassDesc");
  version = (LibVersionFn)dlsym(handle_, "LibVersion");
  if (!description || !numberClasses || !classDesc || !version) {
    error_ = path + ": an entry point is missing";
    Close();
    return false;
  }
  return true;
}

void *PluginLibrary::Symbol(const char *name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

// The function pointers are cleared too, so none of them is left pointing into an unloaded
// library.
void PluginLibrary::Close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  description = nullptr;
  numberClasses = nullptr;
  classDesc = nullptr;
  version = nullptr;
}

}  // namespace exporthost
