/*
** The output track: bytes appended to a chain of 16 KiB blocks, so no
** output size has to be known in advance, with the output's own running
** status.
*/
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/byteorder.h"
#include "smfflat/smf.h"

namespace {

const char *const kNoBlock = "Not enough memory for MTrkWriteBufferBlock\n";

bool smfPut(MidiWriter *w, const uint8_t *p, size_t n, std::string *err) {
  while (n > 0) {
    if (w->lastFill == SMF_BLOCK_SIZE) {
      uint8_t *block = new (std::nothrow) uint8_t[SMF_BLOCK_SIZE];
      if (!block) {
        *err = kNoBlock;
        return false;
      }
      try {
        w->blocks.emplace_back(block);
      } catch (const std::bad_alloc &) {
        delete[] block;
        *err = kNoBlock;
        return false;
      }
      w->lastFill = 0;
    }
    size_t room = SMF_BLOCK_SIZE - w->lastFill;
    size_t k = n < room ? n : room;
    for (size_t i = 0; i < k; i++) w->blocks.back()[w->lastFill + i] = p[i];
    w->lastFill += k;
    w->length += k;
    p += k;
    n -= k;
  }
  return true;
}

/* Seven bits per byte, most significant group first, the high bit set on
** all bytes but the last. */
bool smfPutVlq(MidiWriter *w, uint32_t v, std::string *err) {
  uint8_t b[4];
  int n = 0;
  b[3] = v & 0x7F;
  n = 1;
  while ((v >>= 7) != 0 && n < 4) {
    b[3 - n] = (uint8_t)(0x80 | (v & 0x7F));
    n++;
  }
  return smfPut(w, b + 4 - n, (size_t)n, err);
}

/* The delta from the last written event to `time`. */
bool smfPutDelta(MidiWriter *w, uint64_t time, std::string *err) {
  if (time < w->lastTime || time - w->lastTime > SMF_VLQ_MAX) {
    *err = "Time between events too large for a MIDI file.\n";
    return false;
  }
  if (!smfPutVlq(w, (uint32_t)(time - w->lastTime), err)) return false;
  w->lastTime = time;
  return true;
}

}  // namespace

bool smf_write_event(MidiWriter *w, const MidiTrack &t, std::string *err) {
  if (!smfPutDelta(w, t.time, err)) return false;
  if (t.kind == SMF_EV_CHANNEL) {
    if (t.status != w->runningStatus) {
      if (!smfPut(w, &t.status, 1, err)) return false;
      w->runningStatus = t.status;
    }
  } else {
    w->runningStatus = 0;
  }
  return smfPut(w, t.data + t.eventPos, t.eventLength, err);
}

bool smf_write_end(MidiWriter *w, uint64_t time, std::string *err) {
  static const uint8_t end[3] = {0xFF, 0x2F, 0x00};
  if (!smfPutDelta(w, time, err)) return false;
  w->runningStatus = 0;
  return smfPut(w, end, 3, err);
}

bool smf_output_header(const MidiWriter &w, uint16_t division, uint8_t out[22], std::string *err) {
  if (w.length > UINT32_MAX) {
    *err = "Output track too large for a MIDI file.\n";
    return false;
  }
  memcpy(out, "MThd", 4);
  bo_put_be32(out + 4, 6);
  bo_put_be16(out + 8, 0);
  bo_put_be16(out + 10, 1);
  bo_put_be16(out + 12, division);
  memcpy(out + 14, "MTrk", 4);
  bo_put_be32(out + 18, (uint32_t)w.length);
  return true;
}
