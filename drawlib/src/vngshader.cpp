/*
** Shader base: the local matrix in the flat and meta forms.
*/
#include "vngshader.h"

#include "platform/byteorder.h"
#include "vnmeta.h"

vnGShader::vnGShader(const uint8_t **cursor, int32_t size) : vnFlattenable(cursor, size) {
  // Nine signed 32-bit little-endian values follow the base fields, and the cursor then moves past
  // their 36 bytes (9 × 4).
  for (int i = 0; i < 9; i++) fLocalMatrix.fMat[i] = bo_get_le32s(*cursor + 4 * i);
  *cursor += 36;
}

vnGShader::vnGShader(const vnMeta *meta) : vnFlattenable(meta) {
  // Reset comes first, so a null meta, a missing field or a field of the wrong size still leaves a
  // reset matrix.
  fLocalMatrix.Reset();
  int32_t count = 0;
  if (meta == nullptr) return;
  /* Only a field of exactly nine values is a transform. */
  const int32_t *found = meta->FindIntField("transform", &count, nullptr);
  if (found == nullptr || count != 9) return;
  for (int i = 0; i < 9; i++) fLocalMatrix.fMat[i] = found[i];
}

// With a null buffer only the size is reported: the base's bytes plus 36 for the matrix, which is
// what the flat constructor consumes.
uint32_t vnGShader::Flatten(void *buffer) {
  uint32_t n = vnFlattenable::Flatten(buffer);
  if (buffer != nullptr)
    for (int i = 0; i < 9; i++) bo_put_le32((uint8_t *)buffer + n + 4 * i, (uint32_t)fLocalMatrix.fMat[i]);
  return n + 36;
}

vnMetaCreateProc vnGShader::WriteMeta(vnMetaDesc *desc, vnMeta *meta) {
  vnFlattenable::WriteMeta(desc, meta);
  if (desc != nullptr) desc->AddField("transform", kvnMetaInt32, 5, nullptr);
  // A matrix whose GetType is zero writes no field, and reading such a meta back keeps the reset
  // matrix.
  if (meta != nullptr && fLocalMatrix.GetType() != 0) meta->AddIntField("transform", 9, fLocalMatrix.fMat);
  return nullptr;
}
