/*
** Basic vectors: counted runs of values used for environments, property
** hash tables and code objects.  A StackEnvironment is the header of an
** environment that still lives in a frame on the value stack; it never
** moves.  A MovedEnvironment is such a header after a closure moved the
** environment to the heap; its slot 0 holds the heap copy.
*/
#include "vela.h"
#include "velaint.h"

VELA_STATIC_RECORD(VelaEnvironmentDispatch, "Environment", &VelaEnvironmentDispatch, VelaNoGetProperty,
                   VelaNoSetProperty, VelaNoNewInstance, VelaDefaultPrint, VelaBasicVectorSize, VelaStandardCopy,
                   VelaBasicVectorScan, VelaNoHash);

VELA_STATIC_RECORD(VelaStackEnvironmentDispatch, "StackEnvironment", &VelaEnvironmentDispatch, VelaNoGetProperty,
                   VelaNoSetProperty, VelaNoNewInstance, VelaDefaultPrint, VelaBasicVectorSize, VelaCopyItself,
                   VelaBasicVectorScan, VelaNoHash);

/* References to a moved header become references to the heap copy; the
** header's own link is updated too, so it never points into from-space. */
static VelaValue MovedEnvironmentCopy(VelaInterpreter *in, VelaValue v) {
  VelaBasicVector *b = VelaAsBasic(v);
  b->values[0] = VelaCopyValue(in, b->values[0]);
  return b->values[0];
}

VELA_STATIC_RECORD(VelaMovedEnvironmentDispatch, "MovedEnvironment", &VelaEnvironmentDispatch, VelaNoGetProperty,
                   VelaNoSetProperty, VelaNoNewInstance, VelaDefaultPrint, VelaBasicVectorSize,
                   MovedEnvironmentCopy, VelaBasicVectorScan, VelaNoHash);

VELA_STATIC_RECORD(VelaHashTableDispatch, "HashTable", &VelaHashTableDispatch, VelaNoGetProperty, VelaNoSetProperty,
                   VelaNoNewInstance, VelaDefaultPrint, VelaBasicVectorSize, VelaStandardCopy, VelaBasicVectorScan,
                   VelaNoHash);

VelaValue VelaMakeBasicVector(VelaInterpreter *in, VelaDispatch *type, uint32_t n) {
  VelaBasicVector *b = (VelaBasicVector *)VelaAllocate(in, VelaObjectBytes(2 + (size_t)n, 0));
  b->type = type;
  b->count = n;
  for (uint32_t i = 0; i < n; i++) b->values[i] = in->nil;
  return (VelaValue)b;
}

VelaValue VelaMakeEnvironment(VelaInterpreter *in, uint32_t n) {
  return VelaMakeBasicVector(in, &VelaEnvironmentDispatch, n);
}

VelaValue VelaMakeHashTable(VelaInterpreter *in, uint32_t n) {
  return VelaMakeBasicVector(in, &VelaHashTableDispatch, n);
}
