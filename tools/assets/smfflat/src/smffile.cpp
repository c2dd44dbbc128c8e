/*
** The chunks of a Standard MIDI File held whole in memory.  Every chunk
** length is compared with what is left of the file before it is used, in
** 64-bit sums, so a hostile length never reads past the end.
*/
#include <cstdio>
#include <cstring>

#include "platform/byteorder.h"
#include "smfflat/smf.h"

namespace {

std::string smfFileMessage(const std::string &name, const char *text) { return name + ": " + text; }

std::string smfTrackMessage(const std::string &name, const char *format, unsigned value) {
  char text[96];
  snprintf(text, sizeof text, format, value);
  return name + ": " + text;
}

}  // namespace

bool smf_parse(const uint8_t *bytes, size_t size, const std::string &name, SmfInput *in, std::string *err) {
  if (size < 8 || memcmp(bytes, "MThd", 4) != 0) {
    *err = smfFileMessage(name, "Not a standard MIDI file.\n");
    return false;
  }
  uint64_t headerLength = bo_get_be32(bytes + 4);
  if (headerLength < 6 || headerLength > size - 8) {
    *err = smfFileMessage(name, "Invalid MThd chunk.\n");
    return false;
  }
  in->format = bo_get_be16(bytes + 8);
  in->trackCount = bo_get_be16(bytes + 10);
  in->division = bo_get_be16(bytes + 12);
  if (in->format > 1) {
    *err = smfTrackMessage(name, "Unsupported format (%u).\n", in->format);
    return false;
  }
  if (in->trackCount == 0 || (in->format == 0 && in->trackCount != 1)) {
    char text[96];
    snprintf(text, sizeof text, "Invalid number of tracks (%u) for Format %u.\n", (unsigned)in->trackCount,
             (unsigned)in->format);
    *err = name + ": " + text;
    return false;
  }

  uint64_t pos = 8 + headerLength; /* never past size */
  in->tracks.clear();
  for (unsigned i = 0; i < in->trackCount; i++) {
    for (;;) {
      if (size - pos < 8) {
        *err = smfTrackMessage(name, "Couldn't find MTrk for track %u.\n", i);
        return false;
      }
      const uint8_t *head = bytes + pos;
      uint64_t length = bo_get_be32(head + 4);
      pos += 8;
      if (memcmp(head, "MTrk", 4) == 0) {
        if (length > size - pos) {
          *err = smfTrackMessage(name, "Invalid MTrk chunk for track %u.\n", i);
          return false;
        }
        in->tracks.push_back(SmfChunk{bytes + pos, (size_t)length});
        pos += length;
        break;
      }
      /* Some other chunk: skipped whole, if the file holds it. */
      if (length > size - pos) {
        *err = smfFileMessage(name, "Error reading file.\n");
        return false;
      }
      pos += length;
    }
  }
  return true;
}
