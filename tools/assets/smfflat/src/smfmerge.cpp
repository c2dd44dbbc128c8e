/*
** Merging the input tracks into the one output track in time order.
**
** The track being drained (p) keeps writing while its pending event is not
** later than the earliest pending event of the other tracks (q), so at
** equal times it goes on before any other track, and the first pick at
** equal times goes to the lowest track number.  Since p only writes events
** no later than every other track's pending one, the output's times never
** go back.
*/
#include "smfflat/smf.h"

namespace {

/* The track not yet ended, other than `skip`, whose pending event is
** earliest (ties: the lowest number); -1 when there is none. */
long smfEarliest(const std::vector<MidiTrack> &tracks, long skip) {
  long best = -1;
  for (size_t i = 0; i < tracks.size(); i++) {
    if ((long)i == skip || tracks[i].ended) continue;
    if (best < 0 || tracks[i].time < tracks[(size_t)best].time) best = (long)i;
  }
  return best;
}

/* Writes p's pending event and reads its next kept one. */
bool smfAdvance(MidiTrack *p, SmfFilter filter, MidiWriter *w, std::string *err) {
  return smf_write_event(w, *p, err) && smf_track_next_kept(p, filter, err);
}

}  // namespace

bool smf_merge(const SmfInput &in, SmfFilter filter, MidiWriter *w, std::string *err) {
  std::vector<MidiTrack> tracks(in.tracks.size());
  for (size_t i = 0; i < tracks.size(); i++) {
    smf_track_init(&tracks[i], in.tracks[i], (unsigned)i);
    if (!smf_track_next_kept(&tracks[i], filter, err)) return false;
  }

  /* When every track has ended already there is nothing to drain. */
  long p = smfEarliest(tracks, -1);
  while (p >= 0) {
    long q = smfEarliest(tracks, p);
    MidiTrack *tp = &tracks[(size_t)p];
    if (q < 0) {
      /* p is the last track still running: the rest of it, in order. */
      while (!tp->ended)
        if (!smfAdvance(tp, filter, w, err)) return false;
      break;
    }
    uint64_t until = tracks[(size_t)q].time;
    while (!tp->ended && tp->time <= until)
      if (!smfAdvance(tp, filter, w, err)) return false;
    p = q;
  }

  /* One end of track, when the longest track ended. */
  uint64_t end = 0;
  for (const MidiTrack &t : tracks)
    if (t.time > end) end = t.time;
  return smf_write_end(w, end, err);
}

bool smf_flatten(const std::vector<uint8_t> &input, const std::string &name, SmfFilter filter,
                 std::vector<uint8_t> *output, std::string *err) {
  SmfInput in;
  if (!smf_parse(input.data(), input.size(), name, &in, err)) return false;
  MidiWriter w;
  if (!smf_merge(in, filter, &w, err)) return false;
  uint8_t head[22];
  if (!smf_output_header(w, in.division, head, err)) return false;
  output->assign(head, head + sizeof head);
  for (size_t i = 0; i < w.blocks.size(); i++) {
    size_t n = i + 1 < w.blocks.size() ? SMF_BLOCK_SIZE : w.lastFill;
    output->insert(output->end(), w.blocks[i].get(), w.blocks[i].get() + n);
  }
  return true;
}
