/*
** Stand-ins for parts that are built elsewhere and not linked in yet.
** Each is weak: the real definition replaces it at link time.
*/
#include "meshout/meshout.h"

namespace meshout {

__attribute__((weak)) int32_t MeshExporter::DoExport(const char *, exporthost::ExportInterface *,
                                                     exporthost::Host *h, int32_t, uint32_t) {
  host = h;
  ShowExportError(*this, "export: not available yet");
  return 1;
}

}  // namespace meshout
