/*
** Strike descriptors for the scaler-context tests: 'Sclr' and 'TRec', and
** optionally effect records.
*/
#ifndef VNSCALER_FIXTURES_H
#define VNSCALER_FIXTURES_H

#include <cstring>
#include <utility>
#include <vector>

#include "vndescriptor.h"
#include "vnscalercontext.h"

namespace {

inline vnGScalerRecord PlainRecord(uint32_t fontID, vnFixed size, uint16_t flags) {
  vnGScalerRecord r;
  std::memset(&r, 0, sizeof r);
  r.fFontID = fontID;
  r.fTextSize = size;
  r.fMatrix.Reset();
  r.fFlags = flags;
  r.fEmbolden = 0x10000;
  return r;
}

/* extra: (tag, data) records after 'Sclr' and 'TRec'. */
inline vnDescriptor *MakeStrikeDesc(vnGScalerContextCreateProc proc, const vnGScalerRecord &rec,
                                    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> &extra = {}) {
  std::vector<uint32_t> lengths = {(uint32_t)sizeof proc, (uint32_t)sizeof rec};
  for (const auto &e : extra) lengths.push_back((uint32_t)e.second.size());
  vnDescriptor *d = vnDescriptor::CreateFor((int32_t)lengths.size(), lengths.data());
  std::memcpy(vnDescriptor::AddRecord(d, kRecord_ScalerCreateProc, sizeof proc), &proc, sizeof proc);
  std::memcpy(vnDescriptor::AddRecord(d, kRecord_FontScalerDesc, sizeof rec), &rec, sizeof rec);
  for (const auto &e : extra) {
    uint8_t *p = vnDescriptor::AddRecord(d, e.first, (uint32_t)e.second.size());
    if (!e.second.empty()) std::memcpy(p, e.second.data(), e.second.size());
  }
  vnDescriptor::ComputeChecksum(d);
  return d;
}

/* Deletes a descriptor at the end of a scope. */
struct DescHolder {
  vnDescriptor *d;
  explicit DescHolder(vnDescriptor *desc) : d(desc) {}
  ~DescHolder() { vnDescriptor::Delete(d); }
};

}  // namespace

#endif
