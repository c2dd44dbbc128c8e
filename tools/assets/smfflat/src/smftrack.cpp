/*
** Reading one input track event by event, and the meta-event filters.
**
** Each read checks that the bytes it takes are there before taking them;
** lengths are compared with what is left of the track, never added to a
** position first, so no sum can wrap.
*/
#include <cstdio>

#include "smfflat/smf.h"

namespace {

enum SmfVlq { VLQ_OK, VLQ_SHORT, VLQ_LONG };

/* A variable-length number of at most four bytes at t->pos. */
SmfVlq smfReadVlq(MidiTrack *t, uint32_t *value) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) {
    if (t->pos >= t->length) return VLQ_SHORT;
    uint8_t b = t->data[t->pos++];
    v = v << 7 | (b & 0x7F);
    if (!(b & 0x80)) {
      *value = v;
      return VLQ_OK;
    }
  }
  return VLQ_LONG;
}

const char *const kPrematureHead = "Premature end of track.\n"; /* delta, status, type or a length missing */
const char *const kPrematureData = "Premature end of track\n";  /* data shorter than required */
const char *const kVlqTooLong = "Variable-length number longer than 4 bytes.\n";

bool smfVlqOrError(MidiTrack *t, uint32_t *value, std::string *err) {
  switch (smfReadVlq(t, value)) {
    case VLQ_OK: return true;
    case VLQ_SHORT: *err = kPrematureHead; return false;
    default: *err = kVlqTooLong; return false;
  }
}

/* Data bytes of a channel message by its status's high nibble. */
size_t smfChannelDataLength(uint8_t status) {
  uint8_t high = status >> 4;
  return (high == 0xC || high == 0xD) ? 1 : 2;
}

/* The length and data of a meta or system exclusive event, whose status
** (and meta type) stand from `start` on. */
bool smfReadSized(MidiTrack *t, size_t start, std::string *err) {
  uint32_t length;
  if (!smfVlqOrError(t, &length, err)) return false;
  if (length > t->length - t->pos) {
    *err = kPrematureData;
    return false;
  }
  t->dataPos = t->pos;
  t->dataLength = length;
  t->pos += length;
  t->eventPos = start;
  t->eventLength = t->pos - start;
  return true;
}

bool smfReadChannel(MidiTrack *t, std::string *err) {
  size_t n = smfChannelDataLength(t->status);
  if (n > t->length - t->pos) {
    *err = kPrematureData;
    return false;
  }
  /* A byte of 0x80 or more here would be copied as it is and read back
  ** as a status byte: the output would say something else. */
  for (size_t i = 0; i < n; i++)
    if (t->data[t->pos + i] & 0x80) {
      char text[48];
      snprintf(text, sizeof text, "MIDI data byte out of range (0x%02x).\n", t->data[t->pos + i]);
      *err = text;
      return false;
    }
  t->kind = SMF_EV_CHANNEL;
  t->eventPos = t->pos;
  t->eventLength = n;
  t->pos += n;
  return true;
}

}  // namespace

void smf_track_init(MidiTrack *t, const SmfChunk &chunk, unsigned index) {
  *t = MidiTrack();
  t->data = chunk.data;
  t->length = chunk.length;
  t->flags = (index == 0 ? SMF_TRACK_FIRST : 0) | (index == 2 ? SMF_TRACK_THIRD : 0);
}

bool smf_track_read_event(MidiTrack *t, std::string *err) {
  if (t->ended) return true;
  uint32_t delta;
  if (!smfVlqOrError(t, &delta, err)) return false;
  t->time += delta;
  if (t->pos >= t->length) {
    *err = kPrematureHead;
    return false;
  }
  size_t start = t->pos;
  uint8_t status = t->data[t->pos];
  if (status < 0x80) {
    /* Running status: the byte is the first data byte. */
    if (t->status == 0) {
      *err = "MIDI data byte encountered outside of running status.\n";
      return false;
    }
    return smfReadChannel(t, err);
  }
  t->pos++;
  if (status < 0xF0) {
    t->status = status;
    return smfReadChannel(t, err);
  }
  if (status == 0xF0 || status == 0xF7) {
    t->kind = SMF_EV_SYSEX;
    return smfReadSized(t, start, err);
  }
  if (status == 0xFF) {
    if (t->pos >= t->length) {
      *err = kPrematureHead;
      return false;
    }
    t->metaType = t->data[t->pos++];
    t->kind = t->metaType == 0x2F ? SMF_EV_END : SMF_EV_META;
    t->ended = t->kind == SMF_EV_END;
    return smfReadSized(t, start, err);
  }
  char text[48];
  snprintf(text, sizeof text, "Unknown event type (0x%02x).\n", status);
  *err = text;
  return false;
}

bool smf_meta_passes(const MidiTrack &t, SmfFilter filter) {
  uint8_t type = t.metaType;
  bool textLike = type >= 1 && type <= 15;
  switch (filter) {
    case SMF_FILTER_KARAOKE:
      /* Lyrics are the text events of the third track; "@" lines are the
      ** karaoke file's own header lines. */
      if (type == 1)
        return (t.flags & SMF_TRACK_THIRD) && t.dataLength > 0 && t.data[t.dataPos] != 0x40;
      return !textLike;
    case SMF_FILTER_STRIPTEXT:
      return !textLike;
    default:
      /* Only the first track's name names the whole song. */
      return type != 3 || (t.flags & SMF_TRACK_FIRST);
  }
}

bool smf_track_next_kept(MidiTrack *t, SmfFilter filter, std::string *err) {
  if (t->ended) return true; /* nothing is read past the end of track */
  for (;;) {
    if (!smf_track_read_event(t, err)) return false;
    if (t->kind != SMF_EV_META || smf_meta_passes(*t, filter)) return true;
  }
}
