/*
** The register form of the execution loop: runs of byte code over locals,
** literals and globals, translated into operations that name their
** operands where they live (an environment slot, a literal, the stack
** below the run, or a private temporary) instead of pushing and popping
** them.  Built by velaexecreg.cpp beside a code object's decoded form; run
** by the loop in velaexec.cpp.
**
** A unit starts at one byte offset and is a chain of segments.  A segment
** covers straight-line instructions from its own byte offset; its
** operations read locals and literals, compute into temporaries and touch
** nothing the program can see until its closing operation, which commits
** every effect of the segment at once (stack words taken and pushed, val,
** a store, pc).  Any operation before that may fail (an operand of another
** type, a result that does not fit, a slot outside the cached
** environments): the loop then runs the instruction at the segment's
** offset as if the unit were not there, so the instruction-at-a-time path
** reaches every state, error and trace it would reach anyway.  While a
** segment runs, pc holds its byte offset: that is the map from the
** private form back to the byte code.
**
** After a commit the unit goes on with another of its segments (the next
** statement, the body of a loop, the loop's test again) or leaves for the
** decoded form at the offset the commit reached.
*/
#ifndef VELA_VELAEXECREG_H
#define VELA_VELAEXECREG_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velareg {

/* Where an operand lives.  Environment slots are addressed down from the
** top of the cached level, the stack words a segment takes from sp up. */
enum Base : uint8_t { kEnv0, kEnv1, kLits, kTemps, kStack, kBases };

/* Temporaries of one segment; temporary 0 holds val as the segment found
** it. */
constexpr int kMaxTemps = 24;
constexpr int kMaxPushes = 12;
constexpr int kMaxTaken = 4;

/* One operation.  The first of a unit is its header: a and b the largest
** offsets it addresses in the environment levels 0 and 1, d the stack
** words a segment may push, k the words below sp it may take, end the
** byte offset after its first segment.  A closing operation that pushes
** is followed by np entries naming (ba, a) the values, bottom first.
**
** A closing operation goes on, after its commit, tj (when its branch is
** taken) or fj (otherwise, and after a store) operations further on in
** the unit, or leaves the unit when that is 0. */
struct MOp {
  void *h;
  int32_t a, b, d;
  uint8_t ba, bb, db;
  uint8_t k;        /* closing: stack words taken */
  uint8_t np;       /* closing: values pushed */
  uint8_t br;       /* branch: 1 when it branches on true (BRT) */
  uint16_t end;     /* closing: the byte offset reached when not branching */
  uint16_t target;  /* branch: the byte offset reached when branching */
  int16_t tj, fj;
  /* A loop step with its test: the test's offset, its ordering (from LT)
  ** and the step's delta. */
  uint16_t at;
  uint8_t order;
  int8_t delta;
};

/* Operation kinds with a computing handler: binary operators, then the
** rest.  Each has a plain handler (result to a temporary) and, for the
** kinds that produce a value, a storing one (result stored in a local as
** the closing ESET). */
enum Kind {
  kAdd, kSub, kMul, kDiv, kRem, kBand, kBor, kXor, kShl, kShr,
  kLt, kLe, kEq, kNe, kGe, kGt,
  kVref, kNeg, kInc, kDec, kNot, kGref,
  kKinds
};

struct Labels {
  void *enter;
  void *op[kKinds];
  void *store[kKinds];
  void *branch[6]; /* orderings and equalities, closing with BRT or BRF */
  void *end, *eset, *brt, *jump, *vset, *vslot, *pslot, *step, *steptest;
  void *ret; /* end, where a RETURN follows: straight on to it */
};

/* Appends the unit that starts at offset o of the byte code b (len bytes,
** nlits elements in its code object) to ops and returns its index, or -1
** when no unit worth running starts there. */
long BuildUnit(const uint8_t *b, size_t len, size_t o, size_t nlits, const Labels &l, std::vector<MOp> *ops);

}  // namespace velareg

#endif
