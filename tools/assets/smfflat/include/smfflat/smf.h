/*
** Standard MIDI Files in memory: the header and track chunks of an input
** file, one input track's events as a merge reads them, and the single
** output track built in 16 KiB blocks.
**
** Every function that can fail returns false and leaves its complete
** message (line end included) in *err; the caller prints it and ends with
** status 10.  Nothing here touches files or the process.
*/
#ifndef SMFFLAT_SMF_H
#define SMFFLAT_SMF_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/* Which meta events a merge keeps (see smf_meta_passes). */
enum SmfFilter { SMF_FILTER_DEFAULT, SMF_FILTER_STRIPTEXT, SMF_FILTER_KARAOKE };

/* Largest variable-length number: four bytes of seven bits. */
constexpr uint32_t SMF_VLQ_MAX = 0x0FFFFFFF;

/* ---- Input file ---- */

/* A track chunk's data, pointing into the bytes given to smf_parse. */
struct SmfChunk {
  const uint8_t *data;
  size_t length;
};

struct SmfInput {
  uint16_t format = 0;
  uint16_t trackCount = 0;
  uint16_t division = 0;
  std::vector<SmfChunk> tracks;
};

/* Header and the first trackCount "MTrk" chunks of a whole file (other
** chunk types are skipped).  `name` is the file name for messages.  The
** chunks point into `bytes`, which must outlive *in. */
bool smf_parse(const uint8_t *bytes, size_t size, const std::string &name, SmfInput *in, std::string *err);

/* ---- One input track ---- */

enum SmfEventKind { SMF_EV_END, SMF_EV_CHANNEL, SMF_EV_SYSEX, SMF_EV_META };

/* Track flags: meta filters single out the first and the third track. */
constexpr unsigned SMF_TRACK_FIRST = 1; /* track 0 */
constexpr unsigned SMF_TRACK_THIRD = 2; /* track 2 */

struct MidiTrack {
  const uint8_t *data = nullptr;
  size_t length = 0;
  size_t pos = 0;      /* next unread byte */
  unsigned flags = 0;
  uint64_t time = 0;   /* ticks of the pending event; dropped events' deltas included */
  SmfEventKind kind = SMF_EV_END;
  bool ended = false;  /* the pending event is the track's end-of-track event */
  uint8_t status = 0;  /* last channel status of this track, 0 before the first */
  /* The pending event's bytes: for a channel message its data bytes only
  ** (the status is `status`), for meta and system exclusive events
  ** everything from the status byte on, as it stood in the input. */
  size_t eventPos = 0, eventLength = 0;
  uint8_t metaType = 0;
  size_t dataPos = 0, dataLength = 0; /* meta and system exclusive data */
};

/* A track at its start: index i gives its flags. */
void smf_track_init(MidiTrack *t, const SmfChunk &chunk, unsigned index);

/* Reads the next event into the track's pending event.  After the
** end-of-track event nothing more is read. */
bool smf_track_read_event(MidiTrack *t, std::string *err);

/* Whether a meta event of the track passes the filter. */
bool smf_meta_passes(const MidiTrack &t, SmfFilter filter);

/* Reads events until one passes the filter (channel messages, system
** exclusive and end of track always do). */
bool smf_track_next_kept(MidiTrack *t, SmfFilter filter, std::string *err);

/* ---- Output track ---- */

constexpr size_t SMF_BLOCK_SIZE = 16384;

struct MidiWriter {
  std::vector<std::unique_ptr<uint8_t[]>> blocks; /* all full except the last */
  size_t lastFill = SMF_BLOCK_SIZE;               /* bytes used in the last block */
  uint64_t length = 0;                            /* total bytes */
  uint64_t lastTime = 0;                          /* time of the last written event */
  uint8_t runningStatus = 0;                      /* 0 after a meta or system exclusive event */
};

/* The track's pending event at its time. */
bool smf_write_event(MidiWriter *w, const MidiTrack &t, std::string *err);

/* The one end-of-track event (FF 2F 00) at `time`. */
bool smf_write_end(MidiWriter *w, uint64_t time, std::string *err);

/* The output file's bytes up to the track data: "MThd", 6, format 0, one
** track, the division, "MTrk" and the track length. */
bool smf_output_header(const MidiWriter &w, uint16_t division, uint8_t out[22], std::string *err);

/* ---- Merge ---- */

/* Merges every track of the input into *w. */
bool smf_merge(const SmfInput &in, SmfFilter filter, MidiWriter *w, std::string *err);

/* The whole conversion in memory: input file bytes to output file bytes. */
bool smf_flatten(const std::vector<uint8_t> &input, const std::string &name, SmfFilter filter,
                 std::vector<uint8_t> *output, std::string *err);

#endif
