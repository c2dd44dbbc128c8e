/*
** Vela disassembler: one line per instruction (a SWITCH adds one line per
** case and one for its default), as the Decode method of functions shows it.
**
** The core decodes bytes and leaves the literal column to a sink, so that
** the runtime layer can print literals with VelaPrint while tests decode
** plain bytes.  Decoding never reads past the byte code: an instruction cut
** off by the end is shown as <TRUNCATED> and ends the listing.
*/
#ifndef VELA_VELADISASM_H
#define VELA_VELADISASM_H

#include <cstddef>
#include <cstdint>

struct VelaDisasmSink {
  void (*text)(void *arg, const char *s);
  void (*literal)(void *arg, uint32_t element); /* element of the code object */
  void *arg;
};

/* Decodes the instruction at `offset` of code[0..length) and returns its
** length in bytes.  The line prefix is the name (at most its first 32 bytes,
** up to a NUL) when name is not null, else the address as hexadecimal. */
size_t VelaDecodeBytes(const uint8_t *code, size_t length, size_t offset, const char *name,
                       size_t nameLength, uintptr_t address, const VelaDisasmSink *sink);

/* ---- runtime layer --------------------------------------------------------- */

#include "vela.h"

/* Writes the disassembly of a function's byte code (a Method, or a
** CompiledCode itself) to the stream, literals printed with VelaPrint. */
void VelaDecodeCode(VelaInterpreter *in, VelaValue function, VelaStream *s);
/* Writes one instruction of a CompiledCode; returns its length in bytes. */
size_t VelaDecodeInstruction(VelaInterpreter *in, VelaValue code, size_t offset, VelaStream *s);

#endif
