/*
** Line clipping and segment intersection.  Differences of coordinates are
** formed in 64 bits, so points anywhere in the vnFixed range are handled
** without overflow.
*/
#include "vnclipline.h"

#include "platform/wrap32.h"

/* num / den as a 16.16 fraction for 0 < num < den given as 64-bit values:
** both are scaled down together until they fit vnFixDiv's operands. */
static vnFixed clip_fraction(int64_t num, int64_t den) {
  while (den > 0x7FFFFFFF) {
    num >>= 1;
    den >>= 1;
  }
  return vnFixDiv((vnFixed)num, (vnFixed)den);
}

bool vnClipLineEnd(const vnPoint &a, const vnRect &clip, vnPoint *p) {
  vnFixed t = -1;
  bool moved = false;
  struct Edge {
    bool outside;
    vnFixed pc, ac, edge;
  } edges[4] = {
      {p->fX < clip.fLeft, p->fX, a.fX, clip.fLeft},
      {p->fY < clip.fTop, p->fY, a.fY, clip.fTop},
      {p->fX > clip.fRight, p->fX, a.fX, clip.fRight},
      {p->fY > clip.fBottom, p->fY, a.fY, clip.fBottom},
  };
  for (const Edge &e : edges) {
    if (!e.outside) continue;
    moved = true;
    int64_t num = (int64_t)e.pc - e.edge, den = (int64_t)e.pc - e.ac;
    if (num < 0) {
      num = -num;
      den = -den;
    }
    /* num < den: the anchor lies on the inner side of this edge. */
    if (num < den) {
      vnFixed f = clip_fraction(num, den);
      if (f > t) t = f;
    }
  }
  if (!moved) return true;
  if (t < 0) return false;
  /* vnFixMul's rounding, in 64 bits since a - p may exceed 32. */
  p->fX = (vnFixed)(p->fX + ((((int64_t)a.fX - p->fX) * t + 0x8000) >> 16));
  p->fY = (vnFixed)(p->fY + ((((int64_t)a.fY - p->fY) * t + 0x8000) >> 16));
  return clip.fLeft - 256 <= (int64_t)p->fX && (int64_t)p->fX <= (int64_t)clip.fRight + 256 &&
         clip.fTop - 256 <= (int64_t)p->fY && (int64_t)p->fY <= (int64_t)clip.fBottom + 256;
}

bool vnIntersectLines(const vnPoint a[2], const vnPoint b[2], vnPoint *out) {
  int64_t dax = (int64_t)a[1].fX - a[0].fX, day = (int64_t)a[1].fY - a[0].fY;
  int64_t dbx = (int64_t)b[1].fX - b[0].fX, dby = (int64_t)b[1].fY - b[0].fY;
  int64_t ex = (int64_t)a[0].fX - b[0].fX, ey = (int64_t)a[0].fY - b[0].fY;
  /* Products of 33-bit differences need up to 67 bits. */
  __int128 denom = (__int128)dbx * day - (__int128)dax * dby;
  __int128 numA = (__int128)dby * ex - (__int128)dbx * ey;
  __int128 numB = (__int128)day * ex - (__int128)dax * ey;
  if (denom < 0) {
    denom = -denom;
    numA = -numA;
    numB = -numB;
  }
  /* Parallel or degenerate segments (denom 0) do not cross. */
  if (denom <= 0) return false;
  if (!(numA > 0 && numA < denom) || !(numB > 0 && numB < denom)) return false;
  /* s = numA / denom as 2.30, through the library's wide division once
  ** both fit 63 bits (scaling both keeps the ratio). */
  while (denom > ((__int128)1 << 62)) {
    numA >>= 1;
    denom >>= 1;
  }
  vnWide n, d;
  n.SetValue((int64_t)numA);
  d.SetValue((int64_t)denom);
  vnFract s = n.FracDiv(d);
  /* vnFracMul's rounding, in 64 bits since a difference may exceed 32. */
  out->fX = (vnFixed)(a[0].fX + (((int64_t)s * dax + 0x20000000) >> 30));
  out->fY = (vnFixed)(a[0].fY + (((int64_t)s * day + 0x20000000) >> 30));
  return true;
}
