/*
** vnMatrix: 3x3 transform of nine int32 entries, row-major: sx kx tx /
** ky sy ty (vnFixed) / p0 p1 p2 (vnFract).  A point maps to
** (sx x + kx y + tx, ky x + sy y + ty), divided by W = p0 x + p1 y + p2
** with perspective.  The matrix is a plain 36-byte value with no cached
** type; operations that take a type accept kvnMatrixComputeType (128) or
** the exact GetType() of the matrix ("bad matType" otherwise).
*/
#ifndef VNMATRIX_H
#define VNMATRIX_H

#include <cstdint>

#include "vnfixed.h"
#include "vntypes.h"

enum {
  kvnMatrixTranslate = 1,
  kvnMatrixScale = 2,
  kvnMatrixSkew = 4,
  kvnMatrixPerspective = 8,
  kvnMatrixComputeType = 128
};

class vnMatrix {
 public:
  enum { kSX, kKX, kTX, kKY, kSY, kTY, kP0, kP1, kP2 };

  int32_t GetType() const;
  void Reset();
  vnFixed GetTranslateX() const { return fMat[kTX]; }
  vnFixed GetTranslateY() const { return fMat[kTY]; }

  void SetTranslate(vnFixed dx, vnFixed dy);
  void Translate(vnFixed dx, vnFixed dy);
  void SetScale(vnFixed sx, vnFixed sy, vnFixed px = 0, vnFixed py = 0);
  void Scale(vnFixed sx, vnFixed sy, vnFixed px = 0, vnFixed py = 0);
  void SetCosSin(vnFixed cosv, vnFixed sinv, vnFixed px = 0, vnFixed py = 0);
  void SetRotate(vnFixed degrees, vnFixed px = 0, vnFixed py = 0);
  void Rotate(vnFixed degrees, vnFixed px = 0, vnFixed py = 0);
  void RotateCosSin(vnFixed cosv, vnFixed sinv, vnFixed px = 0, vnFixed py = 0);
  void SetSkew(vnFixed kx, vnFixed ky, vnFixed px = 0, vnFixed py = 0);
  void Skew(vnFixed kx, vnFixed ky, vnFixed px = 0, vnFixed py = 0);

  /* this = a x b; this may be a or b. */
  void SetConcat(const vnMatrix &a, const vnMatrix &b);
  static void Concat(vnMatrix *result, const vnMatrix &a, const vnMatrix &b);

  /* In place is safe.  A point whose W is 0 leaves its destination as it
  ** was. */
  vnPoint *MapPoints(int32_t count, const vnPoint src[], vnPoint dst[],
                     int32_t type = kvnMatrixComputeType) const;
  vnPoint *MapVectors(int32_t count, const vnPoint src[], vnPoint dst[],
                      int32_t type = kvnMatrixComputeType) const;
  void MapRect(const vnRect *src, vnRect *dst, int32_t type = kvnMatrixComputeType) const;

  /* False, with dst untouched, when the determinant is 0.  dst may be
  ** this matrix. */
  bool Invert(vnMatrix *dst) const;
  vnFixed Determinant() const;

  void SetRectToRect(const vnRect *src, const vnRect *dst);
  bool SetPolyToPoly(int32_t count, const vnPoint src[], const vnPoint dst[]);

  bool operator==(const vnMatrix &o) const {
    for (int i = 0; i < 9; i++)
      if (fMat[i] != o.fMat[i]) return false;
    return true;
  }
  bool operator!=(const vnMatrix &o) const { return !(*this == o); }

  int32_t fMat[9];
};

#endif
