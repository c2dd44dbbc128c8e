/*
** objlink writing its standard output: the banner of -v goes to standard
** error and the stream carries the linked file alone; a FIFO read late
** gets the same bytes.
*/
#include "testutil.h"
#include "testsupport/latereader.h"
#include "testsupport/soleoutput.h"
#include "testsupport/stdoutfail.h"

namespace sole_output_test {

/* The built objlink, quoted for the shell. */
std::string Objlink() { return "'" + ts::BuiltProgram("tools/objlink/objlink").string() + "'"; }

/* Writes a.o, an object of eight bytes of text that defines _start. */
void WriteStartObject(const std::filesystem::path &d) {
  cb::Object o;
  o.sects = {{".text", 0x20, cb::Bytes(8, 7)}};
  o.syms = {cb::ext("_start", 1, 0)};
  ts::WriteFile(d / "a.o", o.build());
}

TEST(ObjlinkSoleOutput, StandardOutputCarriesTheLinkedFileAlone) {
  ts::CheckSoleOutput({"objlink -v", WriteStartObject, Objlink() + " -v -i -o {OUT} a.o", "objlink - KX linker version"});
}

/* A FIFO whose reader comes a second late is waited for and gets the
** linked file whole, as a file would: for a link and a relocatable one. */
TEST(ObjlinkSoleOutput, AFifoReadLateGetsTheLinkedFile) {
  for (const char *how : {"-e _start", "-i"})
    ts::CheckLateReader({std::string("objlink ") + how, WriteStartObject, Objlink() + " " + how + " -o {OUT} a.o", ""});
}

/* The -v banner on a standard output that cannot be written: status 1. */
TEST(ObjlinkSoleOutput, StandardOutputThatCannotBeWrittenFailsTheRun) {
  ts::CheckStdoutFailure({"objlink -v", WriteStartObject, Objlink() + " -v -i -o out.o a.o", "out.o"});
}

}  // namespace sole_output_test
