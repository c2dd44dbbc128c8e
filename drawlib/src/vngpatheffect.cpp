/*
** The path effect applier.
*/
#include "vngpatheffect.h"

#include "vngattribute.h"

vnGPathEffectApplier::vnGPathEffectApplier(const vnMatrix *matrix, vnGAttribute *attribute)
    : fMatrix(matrix), fSavedFlags(0), fSavedFrameSize(0), fAttribute(nullptr), fEffect(nullptr) {
  vnThrowIfNilParam(attribute);
  /* Checked before any reference is taken: a failed check leaves nothing
  ** for a destructor that never runs. */
  vnASSERT(attribute->GetPathEffect() != nullptr, "nil effect");
  fAttribute = attribute;
  fAttribute->Ref();
  fSavedFlags = attribute->GetFlags();
  fSavedFrameSize = attribute->GetFrameSize();
  fEffect = attribute->GetPathEffect();
  fEffect->Ref();
  attribute->SetPathEffect(nullptr);
}

vnGPathEffectApplier::~vnGPathEffectApplier() {
  /* Runs while an exception may be leaving the drawing call: every step
  ** is attempted and none may throw. */
  try {
    fAttribute->SetPathEffect(fEffect);
  } catch (...) {
  }
  try {
    fAttribute->SetFlags(fSavedFlags);
    fAttribute->SetFrameSize(fSavedFrameSize);
  } catch (...) {
  }
  try {
    fEffect->UnRef();
  } catch (...) {
  }
  try {
    fAttribute->UnRef();
  } catch (...) {
  }
}

bool vnGPathEffectApplier::Apply(const vnPath &src) {
  fPath.Reset();
  vnFixed width = (fSavedFlags & kAttrFlag_Frame) ? fSavedFrameSize : -0x10000;
  if (!fEffect->Filter(fMatrix, &width, src, &fPath)) return false;
  if (width < 0) {
    fAttribute->ClearFrameFlag();
  } else {
    fAttribute->SetFrameFlag();
    fAttribute->SetFrameSize(width);
  }
  return true;
}
