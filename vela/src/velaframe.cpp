/*
** Frames on the value stack: what each kind does when it is left and when
** the collector meets it.  A frame's non-value words (kind, saved frame
** pointer, pc distance, argc, environment header and size) are handled
** here, so the stack walk never treats them as values.
*/
#include "vela.h"
#include "velaint.h"

static VelaValue *FrameAt(VelaValue w) { return (VelaValue *)w; }

static void ScanSlots(VelaInterpreter *in, VelaValue *header) {
  VelaBasicVector *env = (VelaBasicVector *)header;
  if (env->type == &VelaStackEnvironmentDispatch) {
    for (uintptr_t i = 0; i < env->count; i++) VelaCopyInPlace(in, &env->values[i]);
  } else {
    /* A moved header keeps only its link to the heap copy. */
    VelaCopyInPlace(in, &env->values[0]);
  }
}

static VelaValue *CallFrameScan(VelaInterpreter *in, VelaValue *f) {
  VelaCopyInPlace(in, &f[VELA_CF_ENV]);
  VelaCopyInPlace(in, &f[VELA_CF_SCOPE]);
  if (f[VELA_CF_CODE]) VelaCopyInPlace(in, &f[VELA_CF_CODE]);
  ScanSlots(in, &f[VELA_CF_ENVTYPE]);
  return f + VELA_CF_SLOTS + f[VELA_CF_ENVSIZE];
}

static void LeaveFunction(VelaInterpreter *in) {
  VelaValue *f = in->fp;
  size_t s = f[VELA_CF_ENVSIZE];
  in->fp = FrameAt(f[VELA_CF_FP]);
  in->object = f[VELA_CF_SCOPE];
  in->env = VelaUnmovedEnv(f[VELA_CF_ENV]);
  in->code = f[VELA_CF_CODE];
  if (in->code) {
    in->cbase = VelaCodeBytes(in->code);
    in->pc = in->cbase + (ptrdiff_t)f[VELA_CF_PC];
  } else {
    in->cbase = in->pc = nullptr;
  }
  in->argc = (int32_t)(intptr_t)f[VELA_CF_ARGC];
  in->sp = f + VELA_CF_SLOTS + s + 1;
}

static void CallFrameRestore(VelaInterpreter *in) { LeaveFunction(in); }

static void NativeCallFrameRestore(VelaInterpreter *in) {
  LeaveFunction(in);
  throw VelaUnwind{VELA_UNWIND_RETURN};
}

static VelaValue *BlockFrameScan(VelaInterpreter *in, VelaValue *f) {
  VelaCopyInPlace(in, &f[VELA_BF_ENV]);
  ScanSlots(in, &f[VELA_BF_ENVTYPE]);
  return f + VELA_BF_SLOTS + f[VELA_BF_ENVSIZE];
}

static void BlockFrameRestore(VelaInterpreter *in) {
  VelaValue *f = in->fp;
  size_t s = f[VELA_BF_ENVSIZE];
  in->fp = FrameAt(f[VELA_BF_FP]);
  in->env = VelaUnmovedEnv(f[VELA_BF_ENV]);
  in->sp = f + VELA_BF_SLOTS + s;
}

const VelaFrameKind VelaCallFrameKind = {"call", CallFrameRestore, CallFrameScan};
const VelaFrameKind VelaNativeCallFrameKind = {"native call", NativeCallFrameRestore, CallFrameScan};
const VelaFrameKind VelaBlockFrameKind = {"block", BlockFrameRestore, BlockFrameScan};
