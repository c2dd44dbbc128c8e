/*
** The merge, the filters and the output track, in memory.
*/
#include <gtest/gtest.h>

#include "smfflat/smf.h"
#include "support/midibytes.h"
#include "testsupport/testsupport.h"

namespace merge_test {

namespace {

using mb::Bytes;
using mb::Track;

Bytes Flatten(const Bytes &in, SmfFilter filter = SMF_FILTER_DEFAULT) {
  Bytes out;
  std::string err;
  EXPECT_TRUE(smf_flatten(in, "in.mid", filter, &out, &err)) << err;
  return out;
}

std::string FlattenError(const Bytes &in) {
  Bytes out;
  std::string err;
  EXPECT_FALSE(smf_flatten(in, "in.mid", SMF_FILTER_DEFAULT, &out, &err));
  return err;
}

TEST(SmfMerge, ThreeTracksInTimeOrderWithTheTieRules) {
  Track tempo, piano, strings;
  tempo.Meta(0, 0x03, "Song")
      .Ev(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})
      .Ev(96, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08})
      .End(0); /* ends at 96 */
  piano.Meta(0, 0x03, "Piano")    /* dropped: a name outside track 0 */
      .Ev(0, {0x90, 0x3C, 0x64})
      .Ev(0, {0x3E, 0x64})        /* running status */
      .Ev(48, {0x80, 0x3C, 0x40})
      .Meta(0, 0x06, "M")
      .Ev(0, {0x80, 0x3E, 0x40})
      .Ev(48, {0x90, 0x40, 0x64})
      .End(48); /* ends at 144, the longest */
  strings.Ev(0, {0xC0, 0x05})
      .Ev(0, {0x90, 0x43, 0x64})
      .Ev(48, {0x90, 0x43, 0x00})
      .Ev(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7})
      .Ev(0, {0x90, 0x45, 0x64})
      .End(72); /* ends at 120 */
  Bytes in = mb::File(1, 96, {tempo, piano, strings});

  Bytes track = {
      0x00, 0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g',       /* t0: track 0 first at the tie */
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,         /* t0 */
      0x00, 0x90, 0x3C, 0x64,                           /* t0: track 1 */
      0x00, 0x3E, 0x64,                                 /*     same status: data only */
      0x00, 0xC0, 0x05,                                 /* t0: track 2 */
      0x00, 0x90, 0x43, 0x64,                           /*     status changed back */
      0x30, 0x43, 0x00,                                 /* t48: track 2 drains on at the tie */
      0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7,               /* t48: system exclusive */
      0x00, 0x90, 0x45, 0x64,                           /*     status again after it */
      0x00, 0x80, 0x3C, 0x40,                           /* t48: track 1 */
      0x00, 0xFF, 0x06, 0x01, 'M',                      /*     marker */
      0x00, 0x80, 0x3E, 0x40,                           /*     status again after a meta */
      0x30, 0x90, 0x40, 0x64,                           /* t96: track 1 drains on at the tie */
      0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,   /* t96: track 0 */
      0x30, 0xFF, 0x2F, 0x00,                           /* t144: the one end of track */
  };
  EXPECT_EQ(Flatten(in), mb::Format0(96, track));
}

TEST(SmfMerge, FiltersOfMetaEvents) {
  /* Each track: a track name, a text, a lyric, "@" text, empty text, a
  ** sequence number (type 0) and a tempo (0x51), one tick apart. */
  auto make = [](const char *name) {
    Track t;
    t.Meta(0, 0x03, name).Meta(1, 0x01, "la").Meta(1, 0x05, "ly").Meta(1, 0x01, "@T").Meta(1, 0x01, "");
    t.Ev(1, {0xFF, 0x00, 0x02, 0x00, 0x07}).Ev(1, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}).End(1);
    return t;
  };
  Bytes in = mb::File(1, 480, {make("A"), make("B"), make("C")});
  /* Event bytes of each kind, to build the expected tracks from. */
  auto meta = [](uint8_t delta, uint8_t type, const std::string &data) {
    Bytes b = {delta, 0xFF, type, (uint8_t)data.size()};
    b.insert(b.end(), data.begin(), data.end());
    return b;
  };
  const Bytes seq = {0xFF, 0x00, 0x02, 0x00, 0x07}, tempo = {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes &p : parts) mb::Append(b, p);
    return b;
  };
  auto at = [](uint8_t delta, const Bytes &ev) {
    Bytes b = {delta};
    mb::Append(b, ev);
    return b;
  };

  /* Default: only track 0's name goes through; every text stays.  The
  ** tracks' events are equal, so their order at a tick does not show. */
  Bytes wantDefault;
  {
    Bytes b = meta(0, 3, "A");
    const char *texts[4][2] = {{"\x01", "la"}, {"\x05", "ly"}, {"\x01", "@T"}, {"\x01", ""}};
    for (int k = 0; k < 4; k++)
      for (int tr = 0; tr < 3; tr++) mb::Append(b, meta(tr == 0 ? 1 : 0, (uint8_t)texts[k][0][0], texts[k][1]));
    for (const Bytes *ev : {&seq, &tempo})
      for (int tr = 0; tr < 3; tr++) mb::Append(b, at(tr == 0 ? 1 : 0, *ev));
    mb::Append(b, {0x01, 0xFF, 0x2F, 0x00});
    wantDefault = b;
  }
  EXPECT_EQ(Flatten(in), mb::Format0(480, wantDefault));

  /* -StripText: types 1 to 15 go everywhere, the others stay; the deltas
  ** of dropped events still count. */
  Bytes wantStrip = join({at(5, seq), at(0, seq), at(0, seq), at(1, tempo), at(0, tempo), at(0, tempo),
                          {0x01, 0xFF, 0x2F, 0x00}});
  EXPECT_EQ(Flatten(in, SMF_FILTER_STRIPTEXT), mb::Format0(480, wantStrip));

  /* -Karaoke: only track 2's non-empty text events without "@". */
  Bytes wantKaraoke = join({meta(1, 1, "la"), at(4, seq), at(0, seq), at(0, seq), at(1, tempo), at(0, tempo),
                            at(0, tempo), {0x01, 0xFF, 0x2F, 0x00}});
  EXPECT_EQ(Flatten(in, SMF_FILTER_KARAOKE), mb::Format0(480, wantKaraoke));
}

TEST(SmfMerge, EndOfTrackOnly) {
  /* Every track has ended at the start: only the final end of track. */
  Track a, b, c;
  a.End(10);
  b.Meta(0, 0x03, "x").End(0x20); /* its name is dropped; its time counts */
  c.End(0);
  EXPECT_EQ(Flatten(mb::File(1, 96, {a, b, c})), mb::Format0(96, {0x20, 0xFF, 0x2F, 0x00}));
  Track d;
  d.End(0);
  EXPECT_EQ(Flatten(mb::File(0, 96, {d})), mb::Format0(96, {0x00, 0xFF, 0x2F, 0x00}));
}

TEST(SmfMerge, LongTrackCrossesOutputBlocks) {
  /* A format 0 track whose status changes with every event comes out
  ** unchanged; 12000 events fill several 16 KiB blocks. */
  Track t;
  for (int i = 0; i < 12000; i++) {
    uint8_t status = (i & 1) ? 0x80 : 0x90;
    t.Ev((uint32_t)(i % 300), {status, (uint8_t)(i % 128), 0x40});
  }
  t.Ev(0x0FFFFFFF, {0xFF, 0x2F, 0x00}); /* the largest delta */
  Bytes in = mb::File(0, 0x7FFF, {t});
  ASSERT_GT(t.b.size(), 2 * SMF_BLOCK_SIZE);
  EXPECT_EQ(Flatten(in), in);
}

TEST(SmfMerge, HeaderAndChunkErrors) {
  Track t;
  t.End(0);
  Bytes good = mb::Chunk("MTrk", t.b);
  auto withHeader = [&](uint16_t format, uint16_t tracks, std::initializer_list<Bytes> chunks) {
    Bytes b = mb::Header(format, tracks, 96);
    for (const Bytes &c : chunks) mb::Append(b, c);
    return b;
  };
  Bytes longHeader = mb::Chunk("MThd", {0, 0, 0, 1, 0, 96, 0xAB, 0xCD});
  mb::Append(longHeader, mb::Chunk("XFIH", {1, 2, 3}));
  mb::Append(longHeader, good);
  EXPECT_EQ(Flatten(longHeader), mb::Format0(96, {0x00, 0xFF, 0x2F, 0x00})); /* extra bytes and chunks skipped */

  Bytes shortHeader = mb::Chunk("MThd", {0, 0, 0, 1, 0});
  Bytes hugeHeader = {'M', 'T', 'h', 'd', 0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 0, 1, 0, 96};
  Bytes hugeTrack = {'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x2F, 0x00};
  Bytes hugeOther = {'J', 'U', 'N', 'K', 0x80, 0x00, 0x00, 0x00, 0x00};
  struct {
    Bytes file;
    const char *message;
  } cases[] = {
      {{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, "in.mid: Not a standard MIDI file.\n"},
      {{'M', 'T', 'h'}, "in.mid: Not a standard MIDI file.\n"},
      {shortHeader, "in.mid: Invalid MThd chunk.\n"},
      {hugeHeader, "in.mid: Invalid MThd chunk.\n"},
      {withHeader(2, 1, {good}), "in.mid: Unsupported format (2).\n"},
      {withHeader(0, 2, {good, good}), "in.mid: Invalid number of tracks (2) for Format 0.\n"},
      {withHeader(1, 0, {}), "in.mid: Invalid number of tracks (0) for Format 1.\n"},
      {withHeader(0, 0, {}), "in.mid: Invalid number of tracks (0) for Format 0.\n"},
      {withHeader(1, 2, {good}), "in.mid: Couldn't find MTrk for track 1.\n"},
      {withHeader(1, 2, {good, {'M', 'T', 'r'}}), "in.mid: Couldn't find MTrk for track 1.\n"},
      {withHeader(1, 1, {hugeTrack}), "in.mid: Invalid MTrk chunk for track 0.\n"},
      {withHeader(1, 1, {hugeOther}), "in.mid: Error reading file.\n"},
  };
  for (auto &c : cases) EXPECT_EQ(FlattenError(c.file), c.message) << c.message;
}

TEST(SmfMerge, TrackErrors) {
  struct {
    Bytes track;
    const char *message;
  } cases[] = {
      {{}, "Premature end of track.\n"},
      {{0x00}, "Premature end of track.\n"},
      {{0x81}, "Premature end of track.\n"},
      {{0x81, 0x80, 0x80, 0x80, 0x00, 0xFF, 0x2F, 0x00}, "Variable-length number longer than 4 bytes.\n"},
      {{0x00, 0x3C, 0x40}, "MIDI data byte encountered outside of running status.\n"},
      {{0x00, 0x90, 0x3C}, "Premature end of track\n"},
      {{0x00, 0xC0}, "Premature end of track\n"},
      {{0x00, 0xFF}, "Premature end of track.\n"},
      {{0x00, 0xFF, 0x01}, "Premature end of track.\n"},
      {{0x00, 0xFF, 0x01, 0x05, 'a'}, "Premature end of track\n"},
      {{0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}, "Premature end of track\n"},
      {{0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, "Variable-length number longer than 4 bytes.\n"},
      {{0x00, 0xF0}, "Premature end of track.\n"},
      {{0x00, 0xF7, 0x02, 0x01}, "Premature end of track\n"},
      {{0x00, 0xF4, 0x00, 0xFF, 0x2F, 0x00}, "Unknown event type (0xf4).\n"},
      {{0x00, 0xFE, 0x00, 0xFF, 0x2F, 0x00}, "Unknown event type (0xfe).\n"},
      {{0x00, 0x90, 0x3C, 0x40, 0x10, 0x3E, 0x40}, "Premature end of track.\n"}, /* no end of track */
      /* Data bytes that would read back as status bytes. */
      {{0x00, 0x90, 0x3C, 0x80, 0x00, 0xFF, 0x2F, 0x00}, "MIDI data byte out of range (0x80).\n"},
      {{0x00, 0xC0, 0xF7, 0x00, 0xFF, 0x2F, 0x00}, "MIDI data byte out of range (0xf7).\n"},
      {{0x00, 0x90, 0x3C, 0x40, 0x00, 0x3C, 0xFF, 0x00, 0xFF, 0x2F, 0x00}, "MIDI data byte out of range (0xff).\n"},
  };
  for (auto &c : cases) {
    Track t;
    t.b = c.track;
    /* In the second of two tracks, so the first one's reading is done. */
    Track first;
    first.Ev(0, {0x90, 0x3C, 0x40}).End(5);
    EXPECT_EQ(FlattenError(mb::File(1, 96, {first, t})), c.message) << ::testing::PrintToString(c.track);
  }
  /* Times past what one delta can say. */
  Track a, b;
  a.Meta(0x0FFFFFFF, 0x03, "x").Meta(0x0FFFFFFF, 0x03, "y").Ev(0, {0x90, 0x3C, 0x40}).End(0);
  b.End(0);
  EXPECT_EQ(FlattenError(mb::File(1, 96, {b, a})), "Time between events too large for a MIDI file.\n");
}

TEST(SmfMerge, VariableLengthNumbersAndRunningStatusPerTrack) {
  /* Each input track keeps its own running status; the output writes a
  ** status whenever its own changes. */
  Track a, b;
  a.Ev(0x7F, {0x90, 0x30, 0x01}).Ev(0x81, {0x31, 0x01}).Ev(0x3FFF, {0x32, 0x01}).End(0);
  b.Ev(0x80, {0x91, 0x40, 0x01}).Ev(0x80, {0x41, 0x01}).End(0x200000);
  /* a at 127, 256, 16639; b at 128, 256, and it ends at 0x200100. */
  Bytes track = {0x7F, 0x90, 0x30, 0x01, /* 127 */
                 0x01, 0x91, 0x40, 0x01, /* 128 */
                 0x81, 0x00, 0x41, 0x01, /* 256: b first, being drained */
                 0x00, 0x90, 0x31, 0x01, /* 256 */
                 0xFF, 0x7F, 0x32, 0x01, /* 16639 */
                 0xFF, 0x80, 0x01,       /* 0x200100 - 16639 = 0x1FC001 */
                 0xFF, 0x2F, 0x00};
  EXPECT_EQ(Flatten(mb::File(1, 96, {a, b})), mb::Format0(96, track));
}

}  // namespace

/* Seeds of tools/assets/smfflat/fuzz/smfflat_fuzz.cpp: format 0 and 1
** files with running status, meta, text and system exclusive events, and
** one cut short. */
TEST(FuzzSeeds, smfflat) {
  auto dir = ts::FuzzSeedDir("smfflat");
  if (dir.empty()) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is unset";
  Track tempo, piano, lyrics;
  tempo.Meta(0, 0x03, "Song").Ev(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}).Ev(96, {0xFF, 0x58, 0x04, 4, 2, 24, 8}).End(0);
  piano.Meta(0, 0x03, "Piano")
      .Ev(0, {0x90, 0x3C, 0x64})
      .Ev(0, {0x3E, 0x64})
      .Ev(48, {0x80, 0x3C, 0x40})
      .Ev(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7})
      .Ev(10, {0xC0, 0x05})
      .Ev(5, {0xE0, 0x00, 0x40})
      .End(20);
  lyrics.Meta(0, 0x05, "la").Meta(24, 0x01, "@Ttitle").Meta(24, 0x05, "\\li").End(0);
  Bytes one = mb::File(1, 96, {tempo, piano, lyrics});
  ts::WriteFile(dir / "format1", one);
  ts::WriteFile(dir / "format0", mb::Format0(480, piano.b));
  Bytes cut = one;
  cut.resize(cut.size() - 9);
  ts::WriteFile(dir / "cut", cut);
}

}  // namespace merge_test
