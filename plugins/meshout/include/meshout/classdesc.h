/*
** The class descriptor of the exporter and the library's answers, shared
** by the plug-in's entry points and the tests.
*/
#ifndef MESHOUT_CLASSDESC_H
#define MESHOUT_CLASSDESC_H

#include "exporthost/plugin.h"

namespace meshout {

class MeshoutClassDesc : public exporthost::ClassDesc {
 public:
  int32_t IsPublic() override;
  /* A new MeshExporter, as a SceneExport pointer. */
  void *Create(bool loading) override;
  const char *ClassName() override;
  exporthost::SuperClassId SuperClassID() override;
  exporthost::ClassId ClassID() override;
  const char *Category() override;
};

MeshoutClassDesc *GetMeshoutClassDesc();

}  // namespace meshout

#endif
