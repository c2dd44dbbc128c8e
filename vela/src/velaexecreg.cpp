/*
** Building the register form (see velaexecreg.h).  Each segment is the
** byte code from an offset run symbolically, with a stack of operand
** names in place of values, until an instruction the form does not take,
** a closing store, jump or branch, or a limit.  What the segment leaves
** (names pushed, val) becomes its closing operation.  The offsets a
** closing reaches become further segments of the same unit while the
** unit has room: one already built is jumped to (a loop), a new one is
** built next, and the rest leave the unit.
**
** Segments take EREF at levels 0 and 1, LIT, GREF, PUSH, LINE, the binary
** operators but BNOT, NEG, INC, DEC, NOT, VREF and GETP, and close with
** ESET, BR, BRT, BRF, VSET or SETP.  None of these allocates, raises or
** changes frames on the paths the loop runs them on; everything else ends
** the segment before it.  A closing that leaves words pushed or takes
** words from below the segment ends the unit, so that every segment but
** the last starts with the stack as the unit found it.
*/
#include "velaexecreg.h"

#include <platform/byteorder.h>

#include <algorithm>

#include "velaopcodes.h"

namespace velareg {
namespace {

constexpr int kMaxSegments = 24;
constexpr size_t kMaxOps = 160;
constexpr int kMaxHops = 8;

struct Ref {
  uint8_t base;
  int32_t off;
};

/* The kind of a binary or unary operator, or -1. */
int KindOf(uint8_t op) {
  switch (op) {
    case VOP_ADD: return kAdd;
    case VOP_SUB: return kSub;
    case VOP_MUL: return kMul;
    case VOP_DIV: return kDiv;
    case VOP_REM: return kRem;
    case VOP_BAND: return kBand;
    case VOP_BOR: return kBor;
    case VOP_XOR: return kXor;
    case VOP_SHL: return kShl;
    case VOP_SHR: return kShr;
    case VOP_LT: return kLt;
    case VOP_LE: return kLe;
    case VOP_EQ: return kEq;
    case VOP_NE: return kNe;
    case VOP_GE: return kGe;
    case VOP_GT: return kGt;
    case VOP_VREF:
    case VOP_GETP: return kVref;
    case VOP_NEG: return kNeg;
    case VOP_INC: return kInc;
    case VOP_DEC: return kDec;
    case VOP_NOT: return kNot;
    default: return -1;
  }
}

bool IsUnary(int kind) { return kind == kNeg || kind == kInc || kind == kDec || kind == kNot; }
bool IsTest(int kind) { return kind >= kLt && kind <= kGt; }
bool Stores(int kind) { return kind >= 0 && kind != kGref && kind != kNot && !IsTest(kind); }

/* Length of the instruction at pos when a segment can take it, else 0. */
size_t Length(const uint8_t *b, size_t len, size_t pos) {
  const VelaOpInfo *info = VelaOpLookup(b[pos]);
  if (!info || info->format > 4) return 0;
  size_t n = info->format == 0 ? 1 : info->format == 1 ? 2 : 3;
  return pos + n <= len ? n : 0;
}

/* How a segment closed: its closing operation and the offsets it reaches
** (fall-through or after a store first, then a branch's target). */
struct Closing {
  size_t index = 0;
  size_t reach[2] = {0, 0};
  int nreach = 0;
  bool balanced = false; /* nothing taken, nothing pushed */
  size_t last = 0;       /* the offset after the segment's instructions */
};

class Builder {
 public:
  Builder(const uint8_t *b, size_t len, size_t nlits, const Labels &l, std::vector<MOp> *out)
      : b_(b), len_(len), nlits_(nlits), l_(l), out_(out) {}
  long Build(size_t o);

 private:
  /* Per segment. */
  void Reset() {
    nstack_ = nbody_ = 0;
    temps_ = 1;
    taken_ = 0;
    val_ = {kTemps, 0};
  }
  bool Pop(Ref *r) {
    if (nstack_ > 0) {
      *r = stack_[--nstack_];
      return true;
    }
    if (taken_ >= kMaxTaken) return false;
    *r = {kStack, taken_++};
    return true;
  }
  bool Local(size_t pos, Ref *r) {
    uint8_t depth = b_[pos + 1], offset = b_[pos + 2];
    if (depth > 1 || offset == 0) return false;
    if (depth == 0) need0_ = std::max<int32_t>(need0_, offset);
    else need1_ = std::max<int32_t>(need1_, offset);
    *r = {depth == 0 ? kEnv0 : kEnv1, -(int32_t)offset};
    return true;
  }
  void Emit(int kind, Ref a, Ref b) {
    MOp m{};
    m.h = l_.op[kind];
    m.a = a.off, m.ba = a.base;
    m.b = b.off, m.bb = b.base;
    m.d = temps_, m.db = kTemps;
    kinds_[nbody_] = kind;
    body_[nbody_++] = m;
    val_ = {kTemps, temps_++};
    computing_++;
  }
  /* The last operation computed val and nothing was pushed since: the
  ** closing store or branch is merged into it. */
  int LastKindMakingVal() const {
    if (nbody_ == 0 || nstack_ != 0 || val_.base != kTemps) return -1;
    const MOp &m = body_[nbody_ - 1];
    return m.db == kTemps && m.d == val_.off ? kinds_[nbody_ - 1] : -1;
  }
  size_t Resolve(size_t s) const {
    for (int i = 0; i < kMaxHops && s + 3 <= len_ && b_[s] == VOP_BR; i++) s = bo_get_le16(b_ + s + 1);
    return s;
  }
  bool StepAt(size_t pos) const;
  bool Segment(size_t pos, Closing *c);
  void Link(const Closing &c);

  const uint8_t *b_;
  size_t len_, nlits_;
  const Labels &l_;
  std::vector<MOp> *out_;
  size_t first_ = 0;
  /* Fixed arrays: units are remade after every collection, so building
  ** one allocates nothing but its place in the form. */
  Ref stack_[kMaxPushes];
  MOp body_[kMaxTemps + 1];
  int kinds_[kMaxTemps + 1];
  int nstack_ = 0, nbody_ = 0;
  Ref val_{kTemps, 0};
  int32_t temps_ = 1, taken_ = 0;
  /* The unit. */
  size_t starts_[kMaxSegments], startIndex_[kMaxSegments];
  int nstarts_ = 0;
  int32_t need0_ = 0, need1_ = 0, room_ = 0, maxTaken_ = 0;
  int instructions_ = 0, computing_ = 0;
  bool elementStore_ = false, loops_ = false;
};

/* x++ or x-- as a statement: EREF x, INC | DEC, ESET y, DEC | INC. */
bool Builder::StepAt(size_t pos) const {
  if (pos + 8 > len_ || b_[pos] != VOP_EREF || b_[pos + 4] != VOP_ESET) return false;
  uint8_t s = b_[pos + 3], u = b_[pos + 7];
  return (s == VOP_INC && u == VOP_DEC) || (s == VOP_DEC && u == VOP_INC);
}

/* Builds the segment at pos; false when it would cover no instruction. */
bool Builder::Segment(size_t pos, Closing *c) {
  Reset();
  size_t start = pos;
  MOp close{};
  bool closed = false, merged = false;
  if (StepAt(pos)) {
    Ref src{}, dst{};
    if (Local(pos, &src) && Local(pos + 4, &dst)) {
      close.h = l_.step;
      close.a = src.off, close.ba = src.base;
      close.d = dst.off, close.db = dst.base;
      close.br = b_[pos + 3] == VOP_INC;
      close.delta = b_[pos + 3] == VOP_INC ? 1 : -1;
      size_t t = Resolve(pos + 8);
      close.end = (uint16_t)t;
      instructions_ += 4;
      computing_++;
      closed = true;
      /* The step of a loop goes on to the loop's test of the local it
      ** stored: EREF x, PUSH, EREF y | LIT k, LT..GT, BRT | BRF. */
      Ref right{};
      if (t + 11 <= len_ && b_[t] == VOP_EREF && b_[t + 1] == b_[pos + 5] && b_[t + 2] == b_[pos + 6] &&
          b_[t + 3] == VOP_PUSH && b_[t + 7] >= VOP_LT && b_[t + 7] <= VOP_GT &&
          (b_[t + 8] == VOP_BRT || b_[t + 8] == VOP_BRF) &&
          ((b_[t + 4] == VOP_EREF && Local(t + 4, &right)) ||
           (b_[t + 4] == VOP_LIT && bo_get_le16(b_ + t + 5) != 0 && bo_get_le16(b_ + t + 5) < nlits_))) {
        if (b_[t + 4] == VOP_LIT) right = {kLits, (int32_t)bo_get_le16(b_ + t + 5)};
        close.h = l_.steptest;
        close.b = right.off, close.bb = right.base;
        close.at = (uint16_t)t;
        close.order = (uint8_t)(b_[t + 7] - VOP_LT);
        close.br = b_[t + 8] == VOP_BRT;
        close.end = (uint16_t)Resolve(t + 11);
        close.target = (uint16_t)Resolve(bo_get_le16(b_ + t + 9));
        room_ = std::max<int32_t>(room_, 1);
        instructions_ += 5;
      }
      pos += 8;
    }
  }
  while (!closed && pos < len_ && temps_ < kMaxTemps) {
    uint8_t op = b_[pos];
    size_t n = Length(b_, len_, pos);
    if (!n) break;
    size_t next = pos + n;
    int kind = KindOf(op);
    Ref r{}, key{}, obj{};
    if (op == VOP_EREF) {
      if (!Local(pos, &r)) break;
      val_ = r;
    } else if (op == VOP_LIT || op == VOP_GREF) {
      uint32_t k = bo_get_le16(b_ + pos + 1);
      if (k == 0 || k >= nlits_) break;
      if (op == VOP_LIT) val_ = {kLits, (int32_t)k};
      else Emit(kGref, {kLits, (int32_t)k}, {kLits, (int32_t)k});
    } else if (op == VOP_PUSH) {
      if (nstack_ >= kMaxPushes) break;
      stack_[nstack_++] = val_;
      room_ = std::max<int32_t>(room_, nstack_);
    } else if (op == VOP_LINE) {
      /* No effect when it runs. */
    } else if (kind >= 0 && IsUnary(kind)) {
      Emit(kind, val_, val_);
    } else if (kind >= 0) {
      if (!Pop(&r)) break;
      Emit(kind, r, val_);
    } else if (op == VOP_ESET) {
      if (!Local(pos, &r)) break;
      int last = LastKindMakingVal();
      close.end = (uint16_t)Resolve(next);
      if (Stores(last)) {
        MOp &m = body_[nbody_ - 1];
        m.h = l_.store[last];
        m.d = r.off, m.db = r.base;
        merged = true;
      } else {
        close.h = l_.eset;
        close.a = val_.off, close.ba = val_.base;
        close.d = r.off, close.db = r.base;
      }
      closed = true;
    } else if (op == VOP_BR) {
      close.h = l_.jump;
      close.a = val_.off, close.ba = val_.base;
      close.end = (uint16_t)Resolve(pos);
      closed = true;
    } else if (op == VOP_BRT || op == VOP_BRF) {
      size_t target = Resolve(bo_get_le16(b_ + pos + 1));
      int last = LastKindMakingVal();
      close.end = (uint16_t)Resolve(next);
      close.target = (uint16_t)target;
      close.br = op == VOP_BRT;
      if (IsTest(last)) {
        body_[nbody_ - 1].h = l_.branch[last - kLt];
        merged = true;
      } else {
        close.h = l_.brt;
        close.a = val_.off, close.ba = val_.base;
      }
      closed = true;
    } else if (op == VOP_VSET || op == VOP_SETP) {
      /* The slot is found (or the segment left) before anything else. */
      if (nbody_ >= kMaxTemps || nstack_ + (kMaxTaken - taken_) < 2) break;
      Pop(&key);
      Pop(&obj);
      MOp s{};
      s.h = op == VOP_VSET ? l_.vslot : l_.pslot;
      s.a = obj.off, s.ba = obj.base;
      s.b = key.off, s.bb = key.base;
      kinds_[nbody_] = -1;
      body_[nbody_++] = s;
      close.h = l_.vset;
      close.a = val_.off, close.ba = val_.base;
      close.end = (uint16_t)Resolve(next);
      elementStore_ = true;
      closed = true;
    } else {
      break;
    }
    instructions_++;
    pos = next;
  }
  if (pos == start) return false;
  c->last = pos;
  if (!closed) {
    close.h = pos < len_ && b_[pos] == VOP_RETURN ? l_.ret : l_.end;
    close.a = val_.off, close.ba = val_.base;
    close.end = (uint16_t)pos;
  }
  maxTaken_ = std::max(maxTaken_, taken_);
  out_->insert(out_->end(), body_, body_ + nbody_);
  MOp *m;
  if (merged) {
    c->index = out_->size() - 1;
    m = &out_->back();
    m->end = close.end;
    m->target = close.target;
    m->br = close.br;
  } else {
    c->index = out_->size();
    out_->push_back(close);
    m = &out_->back();
  }
  m->k = (uint8_t)taken_;
  m->np = merged ? 0 : (uint8_t)nstack_;
  c->balanced = taken_ == 0 && (merged || nstack_ == 0);
  c->nreach = 0;
  if (m->h != l_.end && m->h != l_.ret) {
    c->reach[c->nreach++] = m->end;
    if (m->h == l_.brt || m->h == l_.steptest || (merged && IsTest(kinds_[nbody_ - 1])))
      c->reach[c->nreach++] = m->target;
  }
  /* Last: pushing may move the operations, m among them. */
  if (!merged) {
    for (int i = 0; i < nstack_; i++) {
      MOp p{};
      p.a = stack_[i].off, p.ba = stack_[i].base;
      out_->push_back(p);
    }
  }
  return true;
}

long Builder::Build(size_t o) {
  long index = (long)out_->size();
  out_->push_back(MOp{});
  first_ = out_->size();
  size_t pos = o;
  size_t firstEnd = 0;
  /* Pending: the closing and which of its jumps leads to the segment
  ** built next. */
  long pendingIndex = -1;
  int pendingField = 0;
  while (nstarts_ < kMaxSegments && out_->size() - first_ < kMaxOps) {
    size_t before = out_->size();
    Closing c;
    if (!Segment(pos, &c)) break;
    starts_[nstarts_] = pos;
    startIndex_[nstarts_++] = before;
    if (pendingIndex >= 0) {
      MOp &p = (*out_)[pendingIndex];
      int16_t rel = (int16_t)(before - (size_t)pendingIndex);
      if (pendingField == 0) p.fj = rel;
      else p.tj = rel;
      pendingIndex = -1;
    }
    if (!firstEnd) firstEnd = c.last;
    /* Each offset reached: a segment of this unit, the next one to build,
    ** or out of the unit. */
    int nextField = -1;
    size_t nextPos = 0;
    for (int f = 0; f < c.nreach; f++) {
      size_t s = c.reach[f];
      int16_t rel = 0;
      bool built = false;
      for (int i = 0; i < nstarts_; i++)
        if (starts_[i] == s) rel = (int16_t)((long)startIndex_[i] - (long)c.index), built = true;
      if (built && c.balanced) {
        loops_ = true;
        if (f == 0) (*out_)[c.index].fj = rel;
        else (*out_)[c.index].tj = rel;
        continue;
      }
      /* Go on with the nearest offset ahead (a loop body, or a branch's
      ** fall-through), else the first one reached; the rest leave the
      ** unit. */
      if (!c.balanced || s >= len_) continue;
      bool better = nextField < 0 || (s > pos && (nextPos < pos || s < nextPos));
      if (better) {
        nextField = f;
        nextPos = s;
      }
    }
    if (nextField < 0) break;
    pendingIndex = (long)c.index;
    pendingField = nextField;
    pos = nextPos;
  }
  bool worth = instructions_ >= 3 && (computing_ >= 2 || loops_ || (computing_ >= 1 && (elementStore_ || nstarts_ >= 2)));
  if (nstarts_ == 0 || !worth) {
    out_->resize((size_t)index);
    return -1;
  }
  MOp &header = (*out_)[index];
  header.h = l_.enter;
  header.a = need0_;
  header.b = need1_;
  header.d = room_;
  header.k = (uint8_t)maxTaken_;
  header.end = (uint16_t)firstEnd;
  return index;
}

}  // namespace

long BuildUnit(const uint8_t *b, size_t len, size_t o, size_t nlits, const Labels &l, std::vector<MOp> *ops) {
  if (len > 0xffff) return -1;
  Builder builder(b, len, nlits, l, ops);
  return builder.Build(o);
}

}  // namespace velareg
