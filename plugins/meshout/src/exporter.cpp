/*
** The exporter class and its class descriptor: descriptive answers, the
** message boxes and the plug-in's texts.
*/
#include "meshout/meshout.h"
#include "meshout/texts.h"
#include "meshout/classdesc.h"

namespace meshout {

const char *const kErrorTitle = "TRILOX Export PlugIn Error";
const char *const kInfoTitle = "TRILOX Export PlugIn Information";
const char *const kClassName = "velmar";
const char *const kProgressTitle = "3dsMax 2 TRILOX Export";

MeshoutTexts &Texts() {
  static MeshoutTexts t;
  return t;
}

/* ---- the exporter ------------------------------------------------------ */

MeshExporter::MeshExporter() = default;
MeshExporter::~MeshExporter() = default;

// There is one extension, so Ext ignores its index and always returns the same text.
int32_t MeshExporter::ExtCount() { return 1; }
const char *MeshExporter::Ext(int32_t) { return "ZQD"; }
const char *MeshExporter::LongDesc() { return "Tavo TRILOX 1.0 file"; }
const char *MeshExporter::ShortDesc() { return "Tavo TRILOX"; }
const char *MeshExporter::AuthorName() { return Texts().author.c_str(); }
const char *MeshExporter::CopyrightMessage() { return Texts().copyright.c_str(); }
const char *MeshExporter::OtherMessage1() { return ""; }
const char *MeshExporter::OtherMessage2() { return ""; }
uint32_t MeshExporter::Version() { return kMeshoutVersion; }

void MeshExporter::ShowAbout(exporthost::Window *parent) { (void)ShowAboutBox(parent); }

/* ---- message boxes ----------------------------------------------------- */

namespace {

// This is the parent window of the message boxes; with no host, a null parent is passed.
exporthost::Window *exporter_main_window(const MeshExporter &ex) {
  return ex.host ? ex.host->GetMainWindow() : nullptr;
}

}  // namespace

/* The text goes through "%s", so a '%' in a name is shown as it is. */
void ShowExportError(const MeshExporter &ex, const std::string &text) {
  exporthost::MessageBox(exporter_main_window(ex), exporthost::StrPrintf("%s", text.c_str()), kErrorTitle,
                         exporthost::kMbOk | exporthost::kMbIconInformation);
}

// This matches ShowExportError except for the title, so the same icon is used and the same "%s"
// pass-through applies.
void ShowExportInfo(const MeshExporter &ex, const std::string &text) {
  exporthost::MessageBox(exporter_main_window(ex), exporthost::StrPrintf("%s", text.c_str()), kInfoTitle,
                         exporthost::kMbOk | exporthost::kMbIconInformation);
}

/* ---- the class descriptor ---------------------------------------------- */

int32_t MeshoutClassDesc::IsPublic() { return 1; }
// Each call makes a new exporter on the heap; it is handed out as void * through its SceneExport
// base, so it must be cast back to SceneExport *, not MeshExporter *.
void *MeshoutClassDesc::Create(bool) { return static_cast<exporthost::SceneExport *>(new MeshExporter()); }
const char *MeshoutClassDesc::ClassName() { return kClassName; }
exporthost::SuperClassId MeshoutClassDesc::SuperClassID() { return exporthost::kSceneExportSuperClass; }
exporthost::ClassId MeshoutClassDesc::ClassID() { return kMeshoutClassId; }
const char *MeshoutClassDesc::Category() { return ""; }

// There is one descriptor for the whole program, built on the first call; every call returns the
// same address.
MeshoutClassDesc *GetMeshoutClassDesc() {
  static MeshoutClassDesc desc;
  return &desc;
}

}  // namespace meshout
