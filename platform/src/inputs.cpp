/*
** The run's inputs, by identity (see inputs.h).
*/
#include "platform/inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct DevIno {
  dev_t dev;
  ino_t ino;
  bool operator==(const DevIno &o) const { return dev == o.dev && ino == o.ino; }
};

struct DevInoHash {
  size_t operator()(const DevIno &k) const {
    uint64_t h = (uint64_t)k.ino * 0x9E3779B97F4A7C15ull;
    return (size_t)(h ^ ((uint64_t)k.dev + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2)));
  }
};

struct LiveOutput {
  const void *owner;
  rf_Id id;
  std::string name;
};

/* Each input's birth time (-1 when not kept) under its device and inode;
** the live outputs, as many as the tool has open at once. */
struct Registry {
  std::mutex lock;
  std::unordered_map<DevIno, int64_t, DevInoHash> inputs;
  std::vector<LiveOutput> outputs;
  std::string refused;
  int runs = 0; /* rf_Run objects alive */
};

Registry &registry() {
  static Registry *r = new Registry; /* never destroyed: usable to the last exit handler */
  return *r;
}

/* Two identities of one file: a birth time known on both sides decides
** between an inode's old and new owner. */
bool sameFile(const rf_Id &a, const rf_Id &b) {
  return a.dev == b.dev && a.ino == b.ino && (a.birth < 0 || b.birth < 0 || a.birth == b.birth);
}

bool idOf(int dirfd, const char *path, int flags, rf_Id *id) {
  struct statx sx;
  if (statx(dirfd, path, flags, STATX_TYPE | STATX_INO | STATX_BTIME, &sx) != 0) return false;
  if (!S_ISREG(sx.stx_mode)) {
    errno = S_ISDIR(sx.stx_mode) ? EISDIR : EINVAL;
    return false;
  }
  id->dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  id->ino = (ino_t)sx.stx_ino;
  id->birth = (sx.stx_mask & STATX_BTIME) ? (int64_t)sx.stx_btime.tv_sec * 1000000000 + sx.stx_btime.tv_nsec : -1;
  return true;
}

/* The live output that is the file `id`, or nil; call locked. */
const LiveOutput *liveOutput(Registry &r, const rf_Id &id) {
  for (const LiveOutput &o : r.outputs)
    if (sameFile(o.id, id)) return &o;
  return nullptr;
}

}  // namespace

bool rf_IdOfFd(int fd, rf_Id *id) { return idOf(fd, "", AT_EMPTY_PATH, id); }

bool rf_IdOfPath(const char *path, rf_Id *id) { return idOf(AT_FDCWD, path, 0, id); }

bool rf_IdAt(int dirfd, const char *name, bool follow, rf_Id *id) {
  return idOf(dirfd, name, follow ? 0 : AT_SYMLINK_NOFOLLOW, id);
}

bool rf_EnterInput(int fd) {
  rf_Id id;
  if (!rf_IdOfFd(fd, &id)) return true; /* no regular file: nothing to enter */
  Registry &r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  if (const LiveOutput *o = liveOutput(r, id)) {
    r.refused = o->name;
    errno = RF_EINPUT;
    return false;
  }
  r.inputs[DevIno{id.dev, id.ino}] = id.birth;
  return true;
}

bool rf_IsInput(const rf_Id &id) {
  Registry &r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  auto it = r.inputs.find(DevIno{id.dev, id.ino});
  return it != r.inputs.end() && sameFile(rf_Id{id.dev, id.ino, it->second}, id);
}

void rf_EnterOutput(const void *owner, const rf_Id &id, const char *name) {
  Registry &r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  for (LiveOutput &o : r.outputs)
    if (o.owner == owner) {
      o.id = id;
      o.name = name;
      return;
    }
  r.outputs.push_back(LiveOutput{owner, id, name});
}

void rf_LeaveOutput(const void *owner) {
  Registry &r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  for (size_t i = 0; i < r.outputs.size(); i++)
    if (r.outputs[i].owner == owner) {
      r.outputs.erase(r.outputs.begin() + (long)i);
      return;
    }
}

std::string rf_RefusedOutput() {
  Registry &r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.refused;
}

std::string rf_IsInputText(const char *output) {
  return std::string("output file ") + output + " is one of the inputs; nothing written";
}

void rf_SayIsInput(const char *output) {
  fflush(stdout);
  fprintf(stderr, "%s\n", rf_IsInputText(output).c_str());
}

const char *rf_ErrorText(int err) {
  return err == RF_EINPUT ? "the file is both an input and an output of the run" : strerror(err);
}

void rf_ForgetInputs() {
  Registry &r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  r.inputs.clear();
}

/* The outermost run starts and ends with no inputs; the live outputs are
** their writers' to leave. */
rf_Run::rf_Run() {
  Registry &r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  if (r.runs++ == 0) r.inputs.clear();
}

rf_Run::~rf_Run() {
  Registry &r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  if (--r.runs == 0) r.inputs.clear();
}
