/*
** Test-side Standard MIDI File builder: chunks, variable-length numbers and
** events written byte by byte, sharing nothing with smfflat's own code.
*/
#ifndef SMFFLAT_TESTS_MIDIBYTES_H
#define SMFFLAT_TESTS_MIDIBYTES_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace mb {

using Bytes = std::vector<uint8_t>;

inline void Be16(Bytes &b, uint32_t v) {
  b.push_back((uint8_t)(v >> 8));
  b.push_back((uint8_t)v);
}
inline void Be32(Bytes &b, uint32_t v) {
  Be16(b, v >> 16);
  Be16(b, v & 0xFFFF);
}

/* Seven bits per byte, high group first. */
inline void Vlq(Bytes &b, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = v & 0x7F;
    v >>= 7;
  } while (v != 0);
  while (n > 0) {
    n--;
    b.push_back((uint8_t)(groups[n] | (n > 0 ? 0x80 : 0)));
  }
}

inline void Append(Bytes &b, const Bytes &more) { b.insert(b.end(), more.begin(), more.end()); }

/* A track's data, event by event. */
struct Track {
  Bytes b;
  /* A delta and raw event bytes (a status byte or running-status data). */
  Track &Ev(uint32_t delta, std::initializer_list<uint8_t> bytes) {
    Vlq(b, delta);
    b.insert(b.end(), bytes);
    return *this;
  }
  Track &Meta(uint32_t delta, uint8_t type, const std::string &data) {
    Vlq(b, delta);
    b.push_back(0xFF);
    b.push_back(type);
    Vlq(b, (uint32_t)data.size());
    b.insert(b.end(), data.begin(), data.end());
    return *this;
  }
  Track &End(uint32_t delta) { return Meta(delta, 0x2F, ""); }
};

inline Bytes Chunk(const char *type, const Bytes &data) {
  Bytes b(type, type + 4);
  Be32(b, (uint32_t)data.size());
  Append(b, data);
  return b;
}

inline Bytes Header(uint16_t format, uint16_t tracks, uint16_t division) {
  Bytes d;
  Be16(d, format);
  Be16(d, tracks);
  Be16(d, division);
  return Chunk("MThd", d);
}

inline Bytes File(uint16_t format, uint16_t division, const std::vector<Track> &tracks) {
  Bytes b = Header(format, (uint16_t)tracks.size(), division);
  for (const Track &t : tracks) Append(b, Chunk("MTrk", t.b));
  return b;
}

/* What a format 0 output with this track data looks like. */
inline Bytes Format0(uint16_t division, const Bytes &track) {
  Bytes b = Header(0, 1, division);
  Append(b, Chunk("MTrk", track));
  return b;
}

}  // namespace mb

#endif
