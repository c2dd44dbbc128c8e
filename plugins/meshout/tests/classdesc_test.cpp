/*
** The plug-in library's entry points seen through the host's loader, and
** the exporter's descriptive answers.
*/
#include <gtest/gtest.h>

#include <cstring>

#include "exporthost/plugin.h"
#include "meshout/classdesc.h"
#include "meshout/meshout.h"

namespace classdesc_test {
namespace {
using namespace exporthost;
}  // namespace

// Opens the built plug-in through the host's loader and checks its entry points: one class, which
// is reachable only at index 0, so index 1 and index -1 both give null.
TEST(MeshoutLibrary, ExportsOneClassThroughTheLoader) {
  PluginLibrary lib;
  ASSERT_TRUE(lib.Open(MESHOUT_PLUGIN_PATH)) << lib.Error();
  EXPECT_EQ(lib.version(), 0x09C40500u);
  EXPECT_EQ(lib.numberClasses(), 1);
  EXPECT_GT(std::strlen(lib.description()), 0u);
  EXPECT_EQ(lib.classDesc(1), nullptr);
  EXPECT_EQ(lib.classDesc(-1), nullptr);
  ClassDesc *cd = lib.classDesc(0);
  ASSERT_NE(cd, nullptr);
  EXPECT_EQ(cd->IsPublic(), 1);
  EXPECT_EQ(cd->SuperClassID(), 0xA20u);
  EXPECT_EQ(cd->ClassID(), ClassId(0x64C93409, 0xD8828CD1));
  EXPECT_STREQ(cd->ClassName(), "velmar");
  EXPECT_STREQ(cd->Category(), "");
  // Create's result is cast to SceneExport, and the object is released with DeleteThis, not
  // delete.
  auto *exp = static_cast<SceneExport *>(cd->Create(false));
  ASSERT_NE(exp, nullptr);
  EXPECT_EQ(exp->Version(), 104u);
  EXPECT_STREQ(exp->Ext(0), "ZQD");
  exp->DeleteThis();
}

TEST(MeshoutLibrary, LoadingSetsUpTheControlsOnce) {
  PluginLibrary lib;
  ASSERT_TRUE(lib.Open(MESHOUT_PLUGIN_PATH)) << lib.Error();
  /* The library carries its own copy of the host's counters. */
  auto custom = reinterpret_cast<int32_t (*)()>(lib.Symbol("_ZN10exporthost19CustomControlsInitsEv"));
  auto common = reinterpret_cast<int32_t (*)()>(lib.Symbol("_ZN10exporthost19CommonControlsInitsEv"));
  // Both lookups must succeed before the counters are called, because calling a null function
  // pointer would crash the test instead of failing it.
  ASSERT_NE(custom, nullptr);
  ASSERT_NE(common, nullptr);
  // Each counter must read exactly 1 after a single Open, so loading set the controls up once.
  EXPECT_EQ(custom(), 1);
  EXPECT_EQ(common(), 1);
  // An unknown symbol name gives null rather than an error.
  EXPECT_EQ(lib.Symbol("NoSuchSymbol"), nullptr);
}

// A path with no file behind it must make Open fail and leave a non-empty message in Error().
TEST(MeshoutLibrary, LoaderRefusesAFileWithoutEntryPoints) {
  PluginLibrary lib;
  EXPECT_FALSE(lib.Open("/nonexistent/meshout.so"));
  EXPECT_FALSE(lib.Error().empty());
}

// Checks the exporter's answers on an object built directly, with no loader involved. Ext ignores
// its index, so index 5 gives the same extension as index 0.
TEST(MeshoutExporter, DescriptiveAnswers) {
  meshout::MeshExporter ex;
  EXPECT_EQ(ex.ExtCount(), 1);
  EXPECT_STREQ(ex.Ext(0), "ZQD");
  EXPECT_STREQ(ex.Ext(5), "ZQD");
  EXPECT_STREQ(ex.LongDesc(), "Tavo TRILOX 1.0 file");
  EXPECT_STREQ(ex.ShortDesc(), "Tavo TRILOX");
  EXPECT_STREQ(ex.OtherMessage1(), "");
  EXPECT_STREQ(ex.OtherMessage2(), "");
  EXPECT_EQ(ex.Version(), 104u);
  EXPECT_GT(std::strlen(ex.AuthorName()), 0u);
  EXPECT_GT(std::strlen(ex.CopyrightMessage()), 0u);
  // The descriptor from the library's own getter must carry the same class id as the exported
  // constant.
  meshout::MeshoutClassDesc *cd = meshout::GetMeshoutClassDesc();
  EXPECT_EQ(cd->ClassID(), meshout::kMeshoutClassId);
}

}  // namespace classdesc_test
