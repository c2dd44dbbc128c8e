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
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "smfflat/smf.h"

namespace {

/* Pending tracks other than the one being drained, earliest first (ties:
** the lowest number), so each pick costs log(tracks), not a scan. */
using SmfPending = std::pair<uint64_t, size_t>; /* time, track number */
using SmfQueue = std::priority_queue<SmfPending, std::vector<SmfPending>, std::greater<SmfPending>>;

/* Writes p's pending event and reads its next kept one. */
bool smfAdvance(MidiTrack *p, SmfFilter filter, MidiWriter *w, std::string *err) {
  return smf_write_event(w, *p, err) && smf_track_next_kept(p, filter, err);
}

}  // namespace

bool smf_merge(const SmfInput &in, SmfFilter filter, MidiWriter *w, std::string *err) {
  std::vector<MidiTrack> tracks(in.tracks.size());
  SmfQueue pending;
  for (size_t i = 0; i < tracks.size(); i++) {
    smf_track_init(&tracks[i], in.tracks[i], (unsigned)i);
    if (!smf_track_next_kept(&tracks[i], filter, err)) return false;
    if (!tracks[i].ended) pending.push({tracks[i].time, i});
  }

  /* A track's time changes only while it is drained, outside the queue,
  ** so every entry in the queue is current. */
  while (!pending.empty()) {
    MidiTrack *tp = &tracks[pending.top().second];
    pending.pop();
    if (pending.empty()) {
      /* p is the last track still running: the rest of it, in order. */
      while (!tp->ended)
        if (!smfAdvance(tp, filter, w, err)) return false;
      break;
    }
    uint64_t until = pending.top().first;
    while (!tp->ended && tp->time <= until)
      if (!smfAdvance(tp, filter, w, err)) return false;
    /* Now later than `until`: the next pick is the queue's earliest. */
    if (!tp->ended) pending.push({tp->time, (size_t)(tp - tracks.data())});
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
