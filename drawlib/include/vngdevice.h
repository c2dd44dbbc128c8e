/*
** vnGDevice: the abstract drawing device.  It keeps a stack of states
** (a matrix and a list of clip paths per level) and offers the public
** drawing operations; each checks its arguments and calls a protected
** hook (OnDraw...), which is where a concrete device draws.
**
** Invariants:
**  - fState is never nil: the bottom state made by the constructor is
**    never deleted while it is the only one.
**  - Clip paths are stored already mapped into device coordinates; the
**    clip of the device is the intersection of every clip path of every
**    state, so Save copies the matrix but no clips.
**  - Every convenience below reaches the matrix through the virtual
**    GetMatrix, so a subclass that adjusts it is honoured.
*/
#ifndef VNGDEVICE_H
#define VNGDEVICE_H

#include <cstdint>

#include "vnfixed.h"
#include "vnmatrix.h"
#include "vnpath.h"
#include "vntypes.h"

class vnGAttribute;
class vnGBitmap;
struct vnGColor;

struct vnGDeviceClip {
  vnGDeviceClip *fNext;
  vnPath fPath;
};

struct vnGDeviceState {
  vnGDeviceState *fPrev;
  vnMatrix fMatrix;
  vnGDeviceClip *fClips; /* most recent first; owned */
};

class vnGDevice : public vnRefCnt {
 public:
  vnGDevice();
  ~vnGDevice() override;

  /* ---- state stack ---- */
  virtual void Save();
  /* Base: Save only. */
  virtual void SaveLayer(const vnRect *bounds, vnGAttribute *attribute);
  /* "nil param" {3, 0} when only the bottom state is left (it stays). */
  virtual void Restore();
  /* Saves in target, replays every clip path (top state first, each
  ** state's list from its head) and concatenates this top matrix once. */
  virtual void ReplayState(vnGDevice *target);
  /* Adds the path mapped by the top matrix, unless an equal mapped path
  ** is already in the top state's list. */
  virtual void ClipPath(const vnPath *path);
  virtual void Concat(const vnMatrix *matrix);
  /* Copies the top matrix into dst when dst is given; returns dst. */
  virtual vnMatrix *GetMatrix(vnMatrix *dst);

  /* ---- public drawing operations (checks, then the hook) ---- */
  virtual void DrawPaint(vnGAttribute *attribute);
  virtual void DrawLine(const vnPoint *p0, const vnPoint *p1, vnGAttribute *attribute);
  virtual void DrawRect(const vnRect *rect, vnGAttribute *attribute);
  virtual void DrawOval(const vnRect *rect, vnGAttribute *attribute);
  virtual void DrawRoundRect(const vnRect *rect, vnFixed rx, vnFixed ry, vnGAttribute *attribute);
  virtual void DrawPath(const vnPath *path, vnGAttribute *attribute);
  virtual void DrawBitmap(const vnGBitmap *bitmap, vnFixed x, vnFixed y, vnGAttribute *attribute);
  virtual void DrawText(int32_t byteLength, const void *text, vnFixed x, vnFixed y, vnGAttribute *attribute);
  virtual void DrawPosText(int32_t byteLength, const void *text, const vnPoint positions[],
                           const vnPoint *rotations, vnGAttribute *attribute);

  /* ---- hooks ---- */
  virtual void OnDrawPaint(vnGAttribute *attribute);
  /* A two-point path through OnDrawPath with the frame flag set for the
  ** call (the flags are put back afterwards). */
  virtual void OnDrawLine(const vnPoint *p0, const vnPoint *p1, vnGAttribute *attribute);
  virtual void OnDrawRect(const vnRect *rect, vnGAttribute *attribute);
  virtual void OnDrawOval(const vnRect *rect, vnGAttribute *attribute);
  virtual void OnDrawRoundRect(const vnRect *rect, vnFixed rx, vnFixed ry, vnGAttribute *attribute);
  virtual void OnDrawPath(const vnPath *path, vnGAttribute *attribute);
  virtual void OnDrawBitmap(const vnGBitmap *bitmap, vnFixed x, vnFixed y, vnGAttribute *attribute);
  virtual void OnDrawText(int32_t byteLength, const void *text, vnFixed x, vnFixed y, vnGAttribute *attribute);
  virtual void OnDrawPosText(int32_t byteLength, const void *text, const vnPoint positions[],
                             const vnPoint *rotations, vnGAttribute *attribute);

  /* ---- conveniences over the slots above ---- */
  void Translate(vnFixed dx, vnFixed dy);
  void Scale(vnFixed sx, vnFixed sy, vnFixed px = 0, vnFixed py = 0);
  void Rotate(vnFixed degrees, vnFixed px = 0, vnFixed py = 0);
  void Skew(vnFixed kx, vnFixed ky, vnFixed px = 0, vnFixed py = 0);
  void ClipRect(const vnRect *rect);
  void ClipRect(const vnIntRect *rect);
  /* A nil colour draws nothing. */
  void DrawColor(const vnGColor *color);
  void DrawARGB(uint16_t a, uint16_t r, uint16_t g, uint16_t b);
  bool GetInverseMatrix(vnMatrix *dst);
  void MapPoints(int32_t count, const vnPoint src[], vnPoint dst[]);
  bool InverseMapPoints(int32_t count, const vnPoint src[], vnPoint dst[]);
  void MapRect(const vnRect *src, vnRect *dst);
  bool InverseMapRect(const vnRect *src, vnRect *dst);

  vnGDeviceState *fState;

 protected:
  /* Adds a record holding a copy of path to the top state ("clippath is
  ** nil" for a nil path). */
  void AddClipRecord(const vnPath *path);
};

#endif
