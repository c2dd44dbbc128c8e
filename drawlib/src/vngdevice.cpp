/*
** Device base: the state stack of matrices and clip paths, the argument
** checks of the public drawing operations, and the default shape hooks,
** which draw through OnDrawPath.
*/
#include "vngdevice.h"

#include "vngattribute.h"
#include "vngbitmap.h"

namespace vngdevice {
namespace {

// The next link is read before each record is deleted, because the record is gone afterwards.
void DeleteClips(vnGDeviceClip *c) {
  while (c) {
    vnGDeviceClip *next = c->fNext;
    delete c;
    c = next;
  }
}

// Frees one state and its clip records, but not the states below it.
void DeleteState(vnGDeviceState *s) {
  DeleteClips(s->fClips);
  delete s;
}

}  // namespace
}  // namespace vngdevice

// Creates the bottom state, with a reset matrix and no clips. Restore refuses to pop this state,
// so fState is non-null from here until the destructor.
vnGDevice::vnGDevice() : fState(new vnGDeviceState) {
  fState->fPrev = nullptr;
  fState->fMatrix.Reset();
  fState->fClips = nullptr;
}

// Pops and frees every state, including the bottom one.
vnGDevice::~vnGDevice() {
  while (fState) {
    vnGDeviceState *prev = fState->fPrev;
    vngdevice::DeleteState(fState);
    fState = prev;
  }
}

/* ---- state stack ---- */

void vnGDevice::Save() {
  // Only the matrix is copied. The clip list starts empty, and earlier clips stay on the states
  // below. So Restore drops exactly the clips added since the matching Save, and ReplayState must
  // walk every state to see them all.
  vnGDeviceState *s = new vnGDeviceState;
  s->fPrev = fState;
  s->fMatrix = fState->fMatrix;
  s->fClips = nullptr;
  fState = s;
}

// The bounds and attribute are ignored here, so a layer is just a saved state.
void vnGDevice::SaveLayer(const vnRect *, vnGAttribute *) { vnGDevice::Save(); }

void vnGDevice::Restore() {
  vnThrowIfNilParam(fState);
  /* The bottom state is never deleted while it is the only one. */
  vnThrowIfNilParam(fState->fPrev);
  vnGDeviceState *top = fState;
  fState = top->fPrev;
  vngdevice::DeleteState(top);
}

// Pushes a state on the target and gives it every clip of every state here, top state first. Clips
// are stored already mapped by the matrix in force when they were added. That is why they are
// replayed before this device's matrix is concatenated, so they are not mapped by it a second
// time.
void vnGDevice::ReplayState(vnGDevice *target) {
  if (!target) return;
  target->Save();
  for (vnGDeviceState *s = fState; s; s = s->fPrev)
    for (vnGDeviceClip *c = s->fClips; c; c = c->fNext) target->ClipPath(&c->fPath);
  target->Concat(&fState->fMatrix);
}

// Pushes a copy of the path at the head of the top state's list.
void vnGDevice::AddClipRecord(const vnPath *path) {
  vnASSERT(path != nullptr, "clippath is nil");
  vnGDeviceClip *c = new vnGDeviceClip{nullptr, *path};
  c->fNext = fState->fClips;
  fState->fClips = c;
}

// The path is stored in mapped form. A path equal to one already on the top state's list is
// dropped. Lists of lower states are not checked.
void vnGDevice::ClipPath(const vnPath *path) {
  vnASSERT(path != nullptr, "clippath is nil");
  vnPath mapped;
  mapped.Transform(&fState->fMatrix, path);
  for (vnGDeviceClip *c = fState->fClips; c; c = c->fNext)
    if (c->fPath == mapped) return;
  AddClipRecord(&mapped);
}

void vnGDevice::Concat(const vnMatrix *matrix) {
  vnThrowIfNilParam(matrix);
  fState->fMatrix.SetConcat(fState->fMatrix, *matrix);
}

// A null dst is allowed and returns null without copying.
vnMatrix *vnGDevice::GetMatrix(vnMatrix *dst) {
  if (dst) *dst = fState->fMatrix;
  return dst;
}

/* ---- public drawing operations ---- */

void vnGDevice::DrawPaint(vnGAttribute *attribute) {
  vnThrowIfNilParam(attribute);
  OnDrawPaint(attribute);
}

void vnGDevice::DrawLine(const vnPoint *p0, const vnPoint *p1, vnGAttribute *attribute) {
  vnThrowIfNilParam(attribute);
  vnASSERT(p0 != nullptr && p1 != nullptr, "nil params");
  OnDrawLine(p0, p1, attribute);
}

void vnGDevice::DrawRect(const vnRect *rect, vnGAttribute *attribute) {
  vnThrowIfNilParam(attribute);
  vnASSERT(rect != nullptr, "nil param");
  // An empty or inverted rectangle draws nothing; for example, left = right = 10 returns here
  // without calling the hook.
  if (rect->fLeft >= rect->fRight || rect->fTop >= rect->fBottom) return;
  OnDrawRect(rect, attribute);
}

void vnGDevice::DrawOval(const vnRect *rect, vnGAttribute *attribute) {
  vnThrowIfNilParam(attribute);
  vnASSERT(rect != nullptr, "nil param");
  if (rect->fLeft >= rect->fRight || rect->fTop >= rect->fBottom) return;
  OnDrawOval(rect, attribute);
}

void vnGDevice::DrawRoundRect(const vnRect *rect, vnFixed rx, vnFixed ry, vnGAttribute *attribute) {
  vnThrowIfNilParam(attribute);
  vnASSERT(rect != nullptr, "nil param");
  if (rect->fLeft >= rect->fRight || rect->fTop >= rect->fBottom) return;
  OnDrawRoundRect(rect, rx, ry, attribute);
}

void vnGDevice::DrawPath(const vnPath *path, vnGAttribute *attribute) {
  vnThrowIfNilParam(attribute);
  vnASSERT(path != nullptr, "nil param");
  if (path->IsEmpty()) return;
  OnDrawPath(path, attribute);
}

void vnGDevice::DrawBitmap(const vnGBitmap *bitmap, vnFixed x, vnFixed y, vnGAttribute *attribute) {
  vnThrowIfNilParam(attribute);
  vnASSERT(bitmap != nullptr, "nil param");
  // A bitmap with no pixels returns before the hook is reached.
  if (bitmap->fWidth == 0 || bitmap->fHeight == 0) return;
  OnDrawBitmap(bitmap, x, y, attribute);
}

void vnGDevice::DrawText(int32_t byteLength, const void *text, vnFixed x, vnFixed y, vnGAttribute *attribute) {
  vnThrowIfNilParam(attribute);
  // The zero-length check comes before the null check, so a null text pointer is accepted when
  // byteLength is 0. The same holds in DrawPosText.
  if (byteLength == 0) return;
  vnASSERT(text != nullptr, "nil param");
  OnDrawText(byteLength, text, x, y, attribute);
}

void vnGDevice::DrawPosText(int32_t byteLength, const void *text, const vnPoint positions[],
                            const vnPoint *rotations, vnGAttribute *attribute) {
  vnThrowIfNilParam(attribute);
  if (byteLength == 0) return;
  vnASSERT(text != nullptr && positions != nullptr, "nil param");
  OnDrawPosText(byteLength, text, positions, rotations, attribute);
}

/* ---- default hooks ---- */

void vnGDevice::OnDrawPaint(vnGAttribute *) {}
// The base path hook draws nothing. Because the shape hooks below all end in OnDrawPath, a
// subclass that overrides only OnDrawPath draws lines, rectangles, ovals and round rectangles too.
void vnGDevice::OnDrawPath(const vnPath *, vnGAttribute *) {}
void vnGDevice::OnDrawBitmap(const vnGBitmap *, vnFixed, vnFixed, vnGAttribute *) {}
void vnGDevice::OnDrawText(int32_t, const void *, vnFixed, vnFixed, vnGAttribute *) {}
void vnGDevice::OnDrawPosText(int32_t, const void *, const vnPoint[], const vnPoint *, vnGAttribute *) {}

// A line becomes a two-point path. The vnGAttributeFrameOn object is held on the attribute for the
// whole OnDrawPath call.
void vnGDevice::OnDrawLine(const vnPoint *p0, const vnPoint *p1, vnGAttribute *attribute) {
  vnPath path;
  path.MoveToPoint(*p0);
  path.LineToPoint(*p1);
  vnGAttributeFrameOn frame(attribute);
  OnDrawPath(&path, attribute);
}

void vnGDevice::OnDrawRect(const vnRect *rect, vnGAttribute *attribute) {
  vnPath path;
  path.AddRect(rect, false);
  OnDrawPath(&path, attribute);
}

void vnGDevice::OnDrawOval(const vnRect *rect, vnGAttribute *attribute) {
  vnPath path;
  path.AddOval(rect, false);
  OnDrawPath(&path, attribute);
}

void vnGDevice::OnDrawRoundRect(const vnRect *rect, vnFixed rx, vnFixed ry, vnGAttribute *attribute) {
  vnPath path;
  path.AddRoundRect(rect, rx, ry);
  OnDrawPath(&path, attribute);
}

/* ---- conveniences ---- */

void vnGDevice::Translate(vnFixed dx, vnFixed dy) {
  // Each convenience builds a single transform and folds it into the current matrix through
  // Concat.
  vnMatrix m;
  m.SetTranslate(dx, dy);
  Concat(&m);
}

void vnGDevice::Scale(vnFixed sx, vnFixed sy, vnFixed px, vnFixed py) {
  vnMatrix m;
  m.SetScale(sx, sy, px, py);
  Concat(&m);
}

void vnGDevice::Rotate(vnFixed degrees, vnFixed px, vnFixed py) {
  vnMatrix m;
  m.SetRotate(degrees, px, py);
  Concat(&m);
}

void vnGDevice::Skew(vnFixed kx, vnFixed ky, vnFixed px, vnFixed py) {
  vnMatrix m;
  m.SetSkew(kx, ky, px, py);
  Concat(&m);
}

void vnGDevice::ClipRect(const vnRect *rect) {
  vnThrowIfNilParam(rect);
  vnPath path;
  path.AddRect(rect, false);
  ClipPath(&path);
}

void vnGDevice::ClipRect(const vnIntRect *rect) {
  vnThrowIfNilParam(rect);
  vnRect r;
  // Integer bounds are converted to a fixed-point rectangle and clipped as a rectangle path.
  r.SetFromIntRect(*rect);
  ClipRect(&r);
}

void vnGDevice::DrawColor(const vnGColor *color) {
  // A null colour is silently ignored, whereas DrawPaint throws on a null attribute.
  if (!color) return;
  vnGAttribute a;
  a.SetColor(color);
  DrawPaint(&a);
}

void vnGDevice::DrawARGB(uint16_t a, uint16_t r, uint16_t g, uint16_t b) {
  vnGAttribute attr;
  attr.SetARGB(a, r, g, b);
  DrawPaint(&attr);
}

bool vnGDevice::GetInverseMatrix(vnMatrix *dst) {
  vnMatrix m, scratch;
  GetMatrix(&m);
  // Invert always needs a destination, so a local scratch matrix is used when dst is null. The
  // result only reports whether the matrix is invertible.
  return m.Invert(dst ? dst : &scratch);
}

void vnGDevice::MapPoints(int32_t count, const vnPoint src[], vnPoint dst[]) {
  vnMatrix m;
  GetMatrix(&m);
  m.MapPoints(count, src, dst);
}

bool vnGDevice::InverseMapPoints(int32_t count, const vnPoint src[], vnPoint dst[]) {
  vnMatrix inv;
  // With a singular matrix this returns false and leaves dst untouched; InverseMapRect does the
  // same.
  if (!GetInverseMatrix(&inv)) return false;
  inv.MapPoints(count, src, dst);
  return true;
}

void vnGDevice::MapRect(const vnRect *src, vnRect *dst) {
  vnMatrix m;
  GetMatrix(&m);
  m.MapRect(src, dst);
}

bool vnGDevice::InverseMapRect(const vnRect *src, vnRect *dst) {
  vnMatrix inv;
  if (!GetInverseMatrix(&inv)) return false;
  inv.MapRect(src, dst);
  return true;
}
