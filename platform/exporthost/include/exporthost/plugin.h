/*
** Plug-in classes and the library entry points.
**
** A plug-in library exports four C functions: LibDescription (a text),
** LibNumberClasses, LibClassDesc (the descriptor of class i, none past
** the last) and LibVersion (kPluginInterfaceVersion).  Each class
** descriptor says whether it is public, creates instances and names its
** class, super class, class identifier and category.
**
** A scene exporter answers the host's questions about its file type and
** exports the scene in DoExport.
*/
#ifndef EXPORTHOST_PLUGIN_H
#define EXPORTHOST_PLUGIN_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "exporthost/host.h"
#include "exporthost/ids.h"

namespace exporthost {

class ClassDesc {
 public:
  virtual ~ClassDesc();
  virtual int32_t IsPublic() = 0;
  /* A new instance; the host deletes it through its own delete call. */
  virtual void *Create(bool loading) = 0;
  virtual const char *ClassName() = 0;
  virtual SuperClassId SuperClassID() = 0;
  virtual ClassId ClassID() = 0;
  /* "" for none. */
  virtual const char *Category() = 0;
};

class SceneExport {
 public:
  virtual ~SceneExport();
  virtual int32_t ExtCount() = 0;
  virtual const char *Ext(int32_t n) = 0;
  virtual const char *LongDesc() = 0;
  virtual const char *ShortDesc() = 0;
  virtual const char *AuthorName() = 0;
  virtual const char *CopyrightMessage() = 0;
  virtual const char *OtherMessage1() = 0;
  virtual const char *OtherMessage2() = 0;
  virtual uint32_t Version() = 0;
  virtual void ShowAbout(Window *parent) = 0;
  /* 1 when the export ran (failures are reported to the user). */
  virtual int32_t DoExport(const char *name, ExportInterface *ei, Host *host, int32_t suppressPrompts = 0,
                           uint32_t options = 0) = 0;
  /* The host's delete call. */
  virtual void DeleteThis() { delete this; }
};

/* Entry point types, by the exported names. */
extern "C" {
typedef const char *(*LibDescriptionFn)();
typedef int32_t (*LibNumberClassesFn)();
typedef ClassDesc *(*LibClassDescFn)(int32_t i);
typedef uint32_t (*LibVersionFn)();
}

/* A plug-in library opened from a file, with its four entry points. */
class PluginLibrary {
 public:
  PluginLibrary() = default;
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary &) = delete;
  PluginLibrary &operator=(const PluginLibrary &) = delete;

  /* False with Error() set when the file does not open or lacks an
  ** entry point. */
  bool Open(const std::string &path);
  void Close();
  const std::string &Error() const { return error_; }
  /* Any other symbol of the library, or none. */
  void *Symbol(const char *name) const;

  LibDescriptionFn description = nullptr;
  LibNumberClassesFn numberClasses = nullptr;
  LibClassDescFn classDesc = nullptr;
  LibVersionFn version = nullptr;

 private:
  void *handle_ = nullptr;
  std::string error_;
};

}  // namespace exporthost

#endif
