/*
** objlink writing its standard output: the banner of -v goes to standard
** error and the stream carries the linked file alone.
*/
#include "testutil.h"
#include "testsupport/soleoutput.h"

namespace sole_output_test {

TEST(ObjlinkSoleOutput, StandardOutputCarriesTheLinkedFileAlone) {
  std::string prog = "'" + ts::BuiltProgram("tools/objlink/objlink").string() + "'";
  cb::Object o;
  o.sects = {{".text", 0x20, cb::Bytes(8, 7)}};
  o.syms = {cb::ext("_start", 1, 0)};
  ts::CheckSoleOutput({"objlink -v", [&](const std::filesystem::path &d) { ts::WriteFile(d / "a.o", o.build()); },
                       prog + " -v -i -o {OUT} a.o", "objlink - KX linker version"});
}

}  // namespace sole_output_test
