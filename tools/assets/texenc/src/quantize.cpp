/*
** Colour quantizer: the second published form of Wu's variance-minimising
** box cutter.  Cells are 5 bits per channel plus a zero plane on each axis,
** so the cumulative moment tables are 33x33x33 and a box's moments come
** from eight corner look-ups.  Box bounds are exclusive below, inclusive
** above.
**
** Count and channel sums are 32-bit; the pixel count is limited so that
** they cannot overflow.  The square sums are single-precision floats, and
** the variance arithmetic stays in float as the published code does, since
** the choice of cuts (and so the palette) depends on its rounding.
*/
#include "texenc/quantize.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

enum { SIDE = 33, CELLS = SIDE * SIDE * SIDE, PLANE = SIDE * SIDE };
enum Axis { RED, GREEN, BLUE };

struct QBox {
  int32_t r0, r1, g0, g1, b0, b1;
  int32_t vol;
};

/* Working state.  The tables are kept per thread between calls: fresh
** 700 KB blocks cost more in page faults than the whole quantization of
** a texture, and the encoder calls once per mipmap level.  They are
** cleared at the start of each call; the per-pixel arrays only grow. */
struct QState {
  std::vector<int32_t> wtv, mrv, mgv, mbv;
  std::vector<float> m2v;
  std::vector<uint16_t> tagv, cellv;
  std::vector<int32_t> wherev;
  int32_t *wt = nullptr, *mr = nullptr, *mg = nullptr, *mb = nullptr;
  float *m2 = nullptr;
  uint16_t *tag = nullptr, *cell = nullptr;
  int32_t *where = nullptr;
};

/* Sizes and clears the state for n pixels; the status of a failure. */
QuantStatus qPrepare(QState &s, int32_t n, bool keyed) {
  try {
    for (std::vector<int32_t> *t : {&s.wtv, &s.mrv, &s.mgv, &s.mbv}) t->assign(CELLS, 0);
    s.m2v.assign(CELLS, 0.0f);
  } catch (const std::bad_alloc &) {
    return QUANT_NO_TABLE;
  }
  try {
    if (s.cellv.size() < (size_t)n) s.cellv.resize((size_t)n);
    if (keyed && s.wherev.size() < (size_t)n) s.wherev.resize((size_t)n);
  } catch (const std::bad_alloc &) {
    return QUANT_NO_PIXELS;
  }
  try {
    s.tagv.resize(CELLS);
  } catch (const std::bad_alloc &) {
    return QUANT_NO_SPACE;
  }
  s.wt = s.wtv.data();
  s.mr = s.mrv.data();
  s.mg = s.mgv.data();
  s.mb = s.mbv.data();
  s.m2 = s.m2v.data();
  s.tag = s.tagv.data();
  s.cell = s.cellv.data();
  s.where = s.wherev.data();
  return QUANT_OK;
}

inline int32_t at(int32_t r, int32_t g, int32_t b) { return r * PLANE + g * SIDE + b; }

/* Moment of a whole box.  The corner terms are summed in 64 bits, though
** the result always fits the 32-bit table type. */
int32_t qVol(const QBox &c, const int32_t *m) {
  int64_t v = (int64_t)m[at(c.r1, c.g1, c.b1)] - m[at(c.r1, c.g1, c.b0)]
            - m[at(c.r1, c.g0, c.b1)] + m[at(c.r1, c.g0, c.b0)]
            - m[at(c.r0, c.g1, c.b1)] + m[at(c.r0, c.g1, c.b0)]
            + m[at(c.r0, c.g0, c.b1)] - m[at(c.r0, c.g0, c.b0)];
  return (int32_t)v;
}

/* Part of a box's moment that does not depend on the cut position along
** one axis (the terms at the lower bound). */
int64_t qBottom(const QBox &c, Axis dir, const int32_t *m) {
  switch (dir) {
    case RED:
      return -(int64_t)m[at(c.r0, c.g1, c.b1)] + m[at(c.r0, c.g1, c.b0)]
             + m[at(c.r0, c.g0, c.b1)] - m[at(c.r0, c.g0, c.b0)];
    case GREEN:
      return -(int64_t)m[at(c.r1, c.g0, c.b1)] + m[at(c.r1, c.g0, c.b0)]
             + m[at(c.r0, c.g0, c.b1)] - m[at(c.r0, c.g0, c.b0)];
    default:
      return -(int64_t)m[at(c.r1, c.g1, c.b0)] + m[at(c.r1, c.g0, c.b0)]
             + m[at(c.r0, c.g1, c.b0)] - m[at(c.r0, c.g0, c.b0)];
  }
}

/* The rest of the moment of the part of the box below cut position pos. */
int64_t qTop(const QBox &c, Axis dir, int32_t pos, const int32_t *m) {
  switch (dir) {
    case RED:
      return (int64_t)m[at(pos, c.g1, c.b1)] - m[at(pos, c.g1, c.b0)]
             - m[at(pos, c.g0, c.b1)] + m[at(pos, c.g0, c.b0)];
    case GREEN:
      return (int64_t)m[at(c.r1, pos, c.b1)] - m[at(c.r1, pos, c.b0)]
             - m[at(c.r0, pos, c.b1)] + m[at(c.r0, pos, c.b0)];
    default:
      return (int64_t)m[at(c.r1, c.g1, pos)] - m[at(c.r1, c.g0, pos)]
             - m[at(c.r0, c.g1, pos)] + m[at(c.r0, c.g0, pos)];
  }
}

float qVar(const QState &s, const QBox &c) {
  float dr = (float)qVol(c, s.mr);
  float dg = (float)qVol(c, s.mg);
  float db = (float)qVol(c, s.mb);
  const float *m = s.m2;
  float xx = m[at(c.r1, c.g1, c.b1)] - m[at(c.r1, c.g1, c.b0)]
           - m[at(c.r1, c.g0, c.b1)] + m[at(c.r1, c.g0, c.b0)]
           - m[at(c.r0, c.g1, c.b1)] + m[at(c.r0, c.g1, c.b0)]
           + m[at(c.r0, c.g0, c.b1)] - m[at(c.r0, c.g0, c.b0)];
  return xx - (dr * dr + dg * dg + db * db) / (float)qVol(c, s.wt);
}

struct Whole { int32_t r, g, b, w; };

/* Best cut along one axis among positions first..last-1: the between-box
** variance it gives, and the position in *cut (-1 when no position leaves
** both halves non-empty).  Only a strictly larger value replaces the best,
** so the lowest position wins a tie. */
float qMaximize(const QState &s, const QBox &c, Axis dir, int32_t first, int32_t last,
                int32_t *cut, const Whole &whole) {
  int64_t base_r = qBottom(c, dir, s.mr), base_g = qBottom(c, dir, s.mg);
  int64_t base_b = qBottom(c, dir, s.mb), base_w = qBottom(c, dir, s.wt);
  float max = 0.0f;
  *cut = -1;
  for (int32_t i = first; i < last; i++) {
    int32_t half_r = (int32_t)(base_r + qTop(c, dir, i, s.mr));
    int32_t half_g = (int32_t)(base_g + qTop(c, dir, i, s.mg));
    int32_t half_b = (int32_t)(base_b + qTop(c, dir, i, s.mb));
    int32_t half_w = (int32_t)(base_w + qTop(c, dir, i, s.wt));
    if (half_w == 0) continue;
    float temp = ((float)half_r * half_r + (float)half_g * half_g +
                  (float)half_b * half_b) / (float)half_w;
    half_r = whole.r - half_r;
    half_g = whole.g - half_g;
    half_b = whole.b - half_b;
    half_w = whole.w - half_w;
    if (half_w == 0) continue;
    temp += ((float)half_r * half_r + (float)half_g * half_g +
             (float)half_b * half_b) / (float)half_w;
    if (temp > max) {
      max = temp;
      *cut = i;
    }
  }
  return max;
}

/* Splits set1 into set1 and set2 along the axis of greatest gain.  Red wins
** ties with both others, green ties with blue.  Fails when red wins with no
** usable position. */
bool qCut(const QState &s, QBox *set1, QBox *set2) {
  Whole whole = {qVol(*set1, s.mr), qVol(*set1, s.mg), qVol(*set1, s.mb), qVol(*set1, s.wt)};
  int32_t cutr, cutg, cutb;
  float maxr = qMaximize(s, *set1, RED, set1->r0 + 1, set1->r1, &cutr, whole);
  float maxg = qMaximize(s, *set1, GREEN, set1->g0 + 1, set1->g1, &cutg, whole);
  float maxb = qMaximize(s, *set1, BLUE, set1->b0 + 1, set1->b1, &cutb, whole);
  Axis dir;
  if (maxr >= maxg && maxr >= maxb) {
    dir = RED;
    if (cutr < 0) return false;
  } else if (maxg >= maxr && maxg >= maxb) {
    dir = GREEN;
  } else {
    dir = BLUE;
  }
  set2->r1 = set1->r1;
  set2->g1 = set1->g1;
  set2->b1 = set1->b1;
  switch (dir) {
    case RED:
      set2->r0 = set1->r1 = cutr;
      set2->g0 = set1->g0;
      set2->b0 = set1->b0;
      break;
    case GREEN:
      set2->g0 = set1->g1 = cutg;
      set2->r0 = set1->r0;
      set2->b0 = set1->b0;
      break;
    case BLUE:
      set2->b0 = set1->b1 = cutb;
      set2->r0 = set1->r0;
      set2->g0 = set1->g0;
      break;
  }
  set1->vol = (set1->r1 - set1->r0) * (set1->g1 - set1->g0) * (set1->b1 - set1->b0);
  set2->vol = (set2->r1 - set2->r0) * (set2->g1 - set2->g0) * (set2->b1 - set2->b0);
  return true;
}

/* Turns the per-cell tables into cumulative moments: entry [r][g][b] holds
** the sums over every cell at or below it on all three axes. */
void qMoments(QState &s) {
  for (int32_t r = 1; r < SIDE; r++) {
    int32_t area[SIDE] = {0}, area_r[SIDE] = {0}, area_g[SIDE] = {0}, area_b[SIDE] = {0};
    float area2[SIDE] = {0};
    for (int32_t g = 1; g < SIDE; g++) {
      int32_t line = 0, line_r = 0, line_g = 0, line_b = 0;
      float line2 = 0.0f;
      for (int32_t b = 1; b < SIDE; b++) {
        int32_t i1 = at(r, g, b), i2 = i1 - PLANE;
        line += s.wt[i1];
        line_r += s.mr[i1];
        line_g += s.mg[i1];
        line_b += s.mb[i1];
        line2 += s.m2[i1];
        area[b] += line;
        area_r[b] += line_r;
        area_g[b] += line_g;
        area_b[b] += line_b;
        area2[b] += line2;
        s.wt[i1] = s.wt[i2] + area[b];
        s.mr[i1] = s.mr[i2] + area_r[b];
        s.mg[i1] = s.mg[i2] + area_g[b];
        s.mb[i1] = s.mb[i2] + area_b[b];
        s.m2[i1] = s.m2[i2] + area2[b];
      }
    }
  }
}

void qMark(const QBox &c, uint16_t label, uint16_t *tag) {
  for (int32_t r = c.r0 + 1; r <= c.r1; r++)
    for (int32_t g = c.g0 + 1; g <= c.g1; g++)
      for (int32_t b = c.b0 + 1; b <= c.b1; b++) tag[at(r, g, b)] = label;
}

/* Cuts up to want boxes; returns how many were made. */
int32_t qCutBoxes(const QState &s, QBox *cube, float *vv, int32_t want) {
  cube[0] = {0, 32, 0, 32, 0, 32, 0};
  int32_t next = 0;
  for (int32_t i = 1; i < want; ++i) {
    if (qCut(s, &cube[next], &cube[i])) {
      vv[next] = cube[next].vol > 1 ? qVar(s, cube[next]) : 0.0f;
      vv[i] = cube[i].vol > 1 ? qVar(s, cube[i]) : 0.0f;
    } else {
      vv[next] = 0.0f;
      i--;
    }
    next = 0;
    float temp = vv[0];
    for (int32_t k = 1; k <= i; ++k) {
      if (vv[k] > temp) {
        temp = vv[k];
        next = k;
      }
    }
    if (temp <= 0.0f) return i + 1;
  }
  return want;
}

}  // namespace

const char *quantMessage(QuantStatus status) {
  switch (status) {
    case QUANT_OK: return "";
    case QUANT_NO_TABLE: return "Quantize memory allocation error\n";
    case QUANT_NO_PIXELS: return "Quantize memory allocation failed\n";
    case QUANT_NO_SPACE: return "Not enough space\n";
    default: return "Quantize arguments out of range\n";
  }
}

int32_t quantizeColours(int32_t maxColours, const uint8_t *pixels, int32_t n,
                        uint8_t *palette, uint16_t *indexes,
                        const TextureOptions &options, QuantStatus *status) {
  QuantStatus dummy;
  if (!status) status = &dummy;
  *status = QUANT_OK;
  bool keyed = options.transparent != 0;
  if (maxColours < 1 || maxColours > QUANT_MAX_COLOURS || n < 0 || n > QUANT_MAX_PIXELS ||
      (keyed && maxColours < 2)) {
    *status = QUANT_BAD_ARGS;
    return 0;
  }
  thread_local QState s;
  *status = qPrepare(s, n, keyed);
  if (*status != QUANT_OK) return 0;

  /* Selection and histogram. */
  int32_t taken = 0;
  for (int32_t i = 0; i < n; i++) {
    const uint8_t *p = pixels + 4 * (size_t)i;
    int32_t b = p[0], g = p[1], r = p[2];
    if (keyed && r == options.transparentRed && g == options.transparentGreen &&
        b == options.transparentBlue)
      continue;
    int32_t c = at((r >> 3) + 1, (g >> 3) + 1, (b >> 3) + 1);
    s.cell[taken] = (uint16_t)c;
    if (keyed) s.where[taken] = i;
    s.wt[c]++;
    s.mr[c] += r;
    s.mg[c] += g;
    s.mb[c] += b;
    s.m2[c] += (float)(r * r + g * g + b * b);
    taken++;
  }
  qMoments(s);

  int32_t want = keyed ? maxColours - 1 : maxColours;
  QBox cube[QUANT_MAX_COLOURS];
  float vv[QUANT_MAX_COLOURS];
  int32_t m = qCutBoxes(s, cube, vv, want);

  /* Palette: each box's integer mean; the tag table maps cells to boxes.
  ** Tags are 16-bit since the adaptive trial asks for up to 512 boxes. */
  for (int32_t k = 0; k < m; k++) {
    qMark(cube[k], (uint16_t)k, s.tag);
    int32_t weight = qVol(cube[k], s.wt);
    uint8_t *e = palette + 4 * k;
    if (weight) {
      e[2] = (uint8_t)(qVol(cube[k], s.mr) / weight);
      e[1] = (uint8_t)(qVol(cube[k], s.mg) / weight);
      e[0] = (uint8_t)(qVol(cube[k], s.mb) / weight);
    } else {
      e[0] = e[1] = e[2] = 0;
    }
    e[3] = 0;
  }

  if (!keyed) {
    for (int32_t i = 0; i < taken; i++)
      indexes[i] = s.tag[s.cell[i]];
    return m;
  }
  /* Box 0 gives up slot 0 to the transparent colour and moves to slot m. */
  std::memcpy(palette + 4 * m, palette, 4);
  palette[0] = (uint8_t)options.transparentBlue;
  palette[1] = (uint8_t)options.transparentGreen;
  palette[2] = (uint8_t)options.transparentRed;
  palette[3] = 0;
  std::memset(indexes, 0, sizeof(uint16_t) * (size_t)n);
  for (int32_t i = 0; i < taken; i++) {
    int32_t box = s.tag[s.cell[i]];
    indexes[s.where[i]] = (uint16_t)(box == 0 ? m : box);
  }
  return m + 1;
}
