/*
** The seams through which the scaler context and the raw procedures reach
** an attribute's path effect and rasterizer.  They hold these objects as
** flattenables (a strike descriptor re-creates them from their flat form);
** one of another kind in that place is refused as a bad parameter.
*/
#include "vngattribute.h"
#include "vngpatheffect.h"
#include "vnrawdraw.h"
#include "vnscalercontext.h"

namespace vngeffectseams {
namespace {

vnGRasterizer *AsRasterizer(vnFlattenable *object) {
  vnGRasterizer *r = dynamic_cast<vnGRasterizer *>(object);
  vnThrowIfBadParam(r == nullptr);
  return r;
}

}  // namespace
}  // namespace vngeffectseams

bool vnGPathEffectFilter(vnFlattenable *effect, const vnMatrix *matrix, vnFixed *width, const vnPath *src,
                         vnPath *dst) {
  vnGPathEffect *e = dynamic_cast<vnGPathEffect *>(effect);
  vnThrowIfBadParam(e == nullptr);
  return e->Filter(matrix, width, *src, dst);
}

void vnGRasterizerBounds(vnFlattenable *rasterizer, const vnPath *path, const vnMatrix *matrix,
                         vnIntRect *bounds) {
  vngeffectseams::AsRasterizer(rasterizer)->GetBounds(path, matrix, bounds);
}

void vnGRasterizerRasterize(vnFlattenable *rasterizer, const vnPath *path, const vnMatrix *matrix,
                            const vnRegion *clip, vnGMask *mask) {
  vngeffectseams::AsRasterizer(rasterizer)->Rasterize(path, matrix, clip, mask);
}
