/*
** objlink writing its standard output: the banner of -v goes to standard
** error and the stream carries the linked file alone.
*/
#include "testutil.h"
#include "testsupport/soleoutput.h"
#include "testsupport/stdoutfail.h"

namespace sole_output_test {

TEST(ObjlinkSoleOutput, StandardOutputCarriesTheLinkedFileAlone) {
  std::string prog = "'" + ts::BuiltProgram("tools/objlink/objlink").string() + "'";
  cb::Object o;
  o.sects = {{".text", 0x20, cb::Bytes(8, 7)}};
  o.syms = {cb::ext("_start", 1, 0)};
  ts::CheckSoleOutput({"objlink -v", [&](const std::filesystem::path &d) { ts::WriteFile(d / "a.o", o.build()); },
                       prog + " -v -i -o {OUT} a.o", "objlink - KX linker version"});
}

/* The -v banner on a standard output that cannot be written: status 1. */
TEST(ObjlinkSoleOutput, StandardOutputThatCannotBeWrittenFailsTheRun) {
  std::string prog = "'" + ts::BuiltProgram("tools/objlink/objlink").string() + "'";
  cb::Object o;
  o.sects = {{".text", 0x20, cb::Bytes(8, 7)}};
  o.syms = {cb::ext("_start", 1, 0)};
  ts::CheckStdoutFailure({"objlink -v", [&](const std::filesystem::path &d) { ts::WriteFile(d / "a.o", o.build()); },
                          prog + " -v -i -o out.o a.o", "out.o"});
}

}  // namespace sole_output_test
