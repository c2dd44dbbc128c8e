/*
** Internal helpers shared by the runtime's source files.
*/
#ifndef VELA_VELAINT_H
#define VELA_VELAINT_H

#include "vela.h"

/* Default type operations. */
bool VelaNoGetProperty(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue *result);
bool VelaNoSetProperty(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue value);
VelaValue VelaNoNewInstance(VelaInterpreter *in, VelaValue v);
void VelaNoScan(VelaInterpreter *in, VelaValue obj);
uint32_t VelaNoHash(VelaValue v);
VelaValue VelaCopyItself(VelaInterpreter *in, VelaValue v);
size_t VelaBasicVectorSize(VelaValue obj);
void VelaBasicVectorScan(VelaInterpreter *in, VelaValue obj);
size_t VelaSlotsSize3(VelaValue obj);

/* The symbol index (velasymindex.cpp).  Find answers false when the index
** is off, and the chains must be searched; otherwise *found is the
** name's Symbol, or 0 with *key the name's key, which Add takes with the
** Symbol made for it once the symbol table holds that Symbol. */
bool VelaSymbolIndexFind(VelaInterpreter *in, const void *bytes, size_t length, uint64_t *key, VelaValue *found);
void VelaSymbolIndexAdd(VelaInterpreter *in, VelaValue symbol, uint64_t key);
void VelaSymbolIndexFree(VelaInterpreter *in);

/* Nesting of Vector printing beyond which printing raises "Stack
** overflow": a Vector that holds itself must not exhaust the native stack. */
#define VELA_PRINT_DEPTH 100

/* The environment whose header sits in a frame: after a closure moved it,
** the heap copy in its slot 0. */
inline VelaValue VelaUnmovedEnv(VelaValue env) {
  if (env && !VelaIsSmall(env) && VelaIsExactly(env, &VelaMovedEnvironmentDispatch))
    return VelaAsBasic(env)->values[0];
  return env;
}

/* Compact initialiser of a static record with defaults for the rest. */
#define VELA_STATIC_RECORD(var, name, ident, get, set, make, print, size, copy, scan, hash) \
  VelaDispatch var = {name, ident, get, set, make, print, size, copy, scan, hash, 0, 0, nullptr, nullptr, nullptr}

#endif
