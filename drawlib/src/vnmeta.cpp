/*
** Meta records, class descriptions and the class registry.
**
** A field is one heap block: the header below, entrySize * count data
** bytes, then the zero-terminated name.  The header is padded to a multiple
** of 8 so that the pointer entries of path and record fields are aligned.
*/
#include "vnmeta.h"

#include <cstring>

#include "vnmemory.h"
#include "vnpath.h"

// Stores named, typed fields, each in one heap block, linked newest first from fFields, so the
// newest field of a given name and type shadows older ones in every lookup. Path and record fields
// hold a pointer to a heap copy that the field owns and frees with it, and copying a vnMeta
// deep-copies those objects. vnMetaDesc keeps per-class field descriptions with optional ranges,
// and vnMetaRegistry maps class names to describe and create callbacks. Both also prepend, so a
// later entry of the same name wins.
struct vnMeta::Field {
  Field *fNext; /* the next older field */
  uint32_t fType;
  uint32_t fEntrySize;
  uint16_t fCount;
  uint16_t fNameSize;
};

// Rounded up to a multiple of 8; a header of 20 bytes, for example, would become 24.
static const size_t kFieldHeader = (sizeof(vnMeta::Field) + 7) & ~(size_t)7;

static uint8_t *meta_data(const vnMeta::Field *f) { return (uint8_t *)f + kFieldHeader; }

static const char *meta_name(const vnMeta::Field *f) {
  // The name sits right after the entrySize * count data bytes.
  return (const char *)meta_data(f) + (size_t)f->fEntrySize * f->fCount;
}

static void *meta_owned(const vnMeta::Field *f) {
  void *p;
  // memcpy reads the stored pointer without assuming the data bytes are typed as a pointer.
  std::memcpy(&p, meta_data(f), sizeof p);
  return p;
}

/* Frees a field with the path or record it owns. */
static void meta_free_field(vnMeta::Field *f) {
  // Only path and record fields with pointer-sized entries own an object.
  if (f->fType == kvnMetaPath && f->fEntrySize == sizeof(void *))
    delete (vnPath *)meta_owned(f);
  else if (f->fType == kvnMetaRecord && f->fEntrySize == sizeof(void *))
    delete (vnMeta *)meta_owned(f);
  vnMemory::Delete(f);
}

vnMeta::vnMeta(const char *name) : fName(name), fFields(nullptr) {}

vnMeta::vnMeta(const vnMeta &src) : fName(src.fName), fFields(nullptr) {
  // Each AddField call prepends, so walking src from newest to oldest leaves the copy's fields in
  // reverse order.
  for (const Field *f = src.fFields; f != nullptr; f = f->fNext) {
    if (f->fType == kvnMetaPath && f->fEntrySize == sizeof(void *))
      AddPath(meta_name(f), (const vnPath *)meta_owned(f));
    else if (f->fType == kvnMetaRecord && f->fEntrySize == sizeof(void *))
      AddMeta(meta_name(f), (const vnMeta *)meta_owned(f));
    else
      AddField(meta_name(f), f->fType, f->fCount, meta_data(f), f->fEntrySize);
  }
}

void vnMeta::Swap(vnMeta &other) {
  fName.Swap(other.fName);
  Field *f = fFields;
  fFields = other.fFields;
  other.fFields = f;
}

vnMeta &vnMeta::operator=(const vnMeta &src) {
  if (&src != this) {
    vnMeta tmp(src);
    // Copy and swap: if the copy throws, this record is unchanged, and tmp's destructor frees the
    // old fields.
    Swap(tmp);
  }
  return *this;
}

vnMeta::~vnMeta() { ClearFields(); }

void vnMeta::ClearFields() {
  while (fFields != nullptr) {
    Field *f = fFields;
    fFields = f->fNext;
    meta_free_field(f);
  }
}

void vnMeta::SetName(const char *name) {
  // A nil name leaves the current name unchanged.
  if (name != nullptr) fName = name;
}

bool vnMeta::NameEquals(const char *name) const { return name != nullptr && fName.Compare(name) == 0; }

void *vnMeta::AddField(const char *name, uint32_t type, int32_t count, const void *src, uint32_t entrySize) {
  vnASSERT(name != nullptr, "field is nil");
  // The limits come from the 16-bit count and name-size fields. The total is formed in 64 bits so
  // that entrySize * count cannot wrap before the check.
  vnASSERT(count >= 1 && count <= 0xFFFF, "bad count");
  size_t nameSize = std::strlen(name) + 1;
  vnASSERT(nameSize <= 0xFFFF, "bad name");
  uint64_t dataSize = (uint64_t)entrySize * (uint64_t)count;
  uint64_t total = kFieldHeader + dataSize + nameSize;
  vnASSERT(total <= 0x7FFFFFFF, "bad size");
  Field *f = (Field *)vnMemory::New((int32_t)total);
  f->fType = type;
  f->fEntrySize = entrySize;
  f->fCount = (uint16_t)count;
  f->fNameSize = (uint16_t)nameSize;
  // With no source the data is zeroed, so callers may fill it through the returned pointer.
  if (src != nullptr && dataSize != 0)
    std::memcpy(meta_data(f), src, (size_t)dataSize);
  else if (dataSize != 0)
    std::memset(meta_data(f), 0, (size_t)dataSize);
  std::memcpy((char *)meta_name(f), name, nameSize);
  // New fields go to the front. A duplicate name and type is kept and shadows the older field.
  f->fNext = fFields;
  fFields = f;
  return meta_data(f);
}

void *vnMeta::AddScalarField(const char *name, uint32_t type, int32_t count, const void *src) {
  uint32_t entrySize;
  // Bytes take one byte per entry and the 32-bit types take four; any other type throws.
  if (type == kvnMetaBytes)
    entrySize = 1;
  else if (type == kvnMetaUInt32 || type == kvnMetaInt32)
    entrySize = 4;
  else
    vnThrowError(1, 0);
  return AddField(name, type, count, src, entrySize);
}

void vnMeta::AddBool(const char *name, bool v) {
  // Stored as a single byte, 0 or 1.
  uint8_t b = v ? 1 : 0;
  AddScalarField(name, kvnMetaBytes, 1, &b);
}

void vnMeta::AddUInt32(const char *name, uint32_t v) { AddScalarField(name, kvnMetaUInt32, 1, &v); }

void vnMeta::AddUInt32s(const char *name, int32_t count, const uint32_t values[]) {
  AddScalarField(name, kvnMetaUInt32, count, values);
}

void vnMeta::AddInt32(const char *name, int32_t v) { AddScalarField(name, kvnMetaInt32, 1, &v); }

void vnMeta::AddIntField(const char *name, int32_t count, const int32_t values[]) {
  AddScalarField(name, kvnMetaInt32, count, values);
}

void vnMeta::AddStringField(const char *name, const char *text) {
  // A nil text adds no field.
  if (text == nullptr) return;
  size_t n = std::strlen(text) + 1;
  vnASSERT(n <= 0x7FFFFFFF, "bad size");
  // Stored as one entry whose size is the text length plus its terminator, so "ab" gives an entry
  // size of 3.
  AddField(name, kvnMetaString, 1, text, (uint32_t)n);
}

void vnMeta::AddPath(const char *name, const vnPath *path) {
  vnThrowIfNilParam(path);
  // The field owns a heap copy. If AddField throws, the copy is deleted and the error is rethrown.
  vnPath *copy = new vnPath(*path);
  try {
    AddField(name, kvnMetaPath, 1, &copy, sizeof(void *));
  } catch (...) {
    delete copy;
    throw;
  }
}

void vnMeta::AddMeta(const char *name, const vnMeta *record) {
  vnThrowIfNilParam(record);
  vnMeta *copy = new vnMeta(*record);
  try {
    AddField(name, kvnMetaRecord, 1, &copy, sizeof(void *));
  } catch (...) {
    delete copy;
    throw;
  }
}

const vnMeta::Field *vnMeta::Lookup(const char *name, uint32_t type) const {
  if (name == nullptr) return nullptr;
  for (const Field *f = fFields; f != nullptr; f = f->fNext)
    if (f->fType == type && std::strcmp(meta_name(f), name) == 0) return f;
  return nullptr;
}

const void *vnMeta::FindField(const char *name, uint32_t type) const {
  const Field *f = Lookup(name, type);
  return f ? meta_data(f) : nullptr;
}

/* The single entry of a scalar field, or nil when absent or not single. */
static const uint8_t *meta_single(const vnMeta::Field *f) {
  // A field with more than one entry counts as absent for the single-value finders.
  return (f != nullptr && f->fCount == 1) ? meta_data(f) : nullptr;
}

bool vnMeta::FindBool(const char *name, bool *value) const {
  const uint8_t *d = meta_single(Lookup(name, kvnMetaBytes));
  if (d == nullptr) return false;
  // A nil value pointer still reports whether the field exists.
  if (value != nullptr) *value = *d != 0;
  return true;
}

bool vnMeta::FindUInt32(const char *name, uint32_t *value) const {
  const uint8_t *d = meta_single(Lookup(name, kvnMetaUInt32));
  if (d == nullptr) return false;
  if (value != nullptr) std::memcpy(value, d, 4);
  return true;
}

bool vnMeta::FindInt32(const char *name, int32_t *value) const {
  const uint8_t *d = meta_single(Lookup(name, kvnMetaInt32));
  if (d == nullptr) return false;
  if (value != nullptr) std::memcpy(value, d, 4);
  return true;
}

const uint32_t *vnMeta::FindUInt32s(const char *name, int32_t *count, uint32_t copy[]) const {
  const Field *f = Lookup(name, kvnMetaUInt32);
  if (f == nullptr) return nullptr;
  if (count != nullptr) *count = f->fCount;
  // copy must hold fCount entries. The returned pointer points into the field and stays valid
  // until the field is removed or the record is cleared.
  if (copy != nullptr) std::memcpy(copy, meta_data(f), (size_t)f->fCount * 4);
  return (const uint32_t *)meta_data(f);
}

const int32_t *vnMeta::FindIntField(const char *name, int32_t *count, int32_t copy[]) const {
  const Field *f = Lookup(name, kvnMetaInt32);
  if (f == nullptr) return nullptr;
  if (count != nullptr) *count = f->fCount;
  if (copy != nullptr) std::memcpy(copy, meta_data(f), (size_t)f->fCount * 4);
  return (const int32_t *)meta_data(f);
}

const char *vnMeta::FindStringField(const char *name, uint32_t *length) const {
  const Field *f = Lookup(name, kvnMetaString);
  if (f == nullptr) return nullptr;
  vnASSERT(f->fEntrySize != 0, "bad entrysize for string");
  // The length excludes the terminator.
  if (length != nullptr) *length = f->fEntrySize - 1;
  return (const char *)meta_data(f);
}

bool vnMeta::StringEquals(const char *name, const char *text) const {
  const char *s = FindStringField(name, nullptr);
  return s != nullptr && text != nullptr && std::strcmp(s, text) == 0;
}

/* The object owned by a path or record field, after its shape checks. */
static const void *meta_find_owned(const vnMeta::Field *f) {
  if (f == nullptr) return nullptr;
  // Shape checks: exactly one pointer-sized entry.
  vnASSERT(f->fCount == 1, "bad count");
  vnASSERT(f->fEntrySize == sizeof(void *), "bad size");
  return meta_owned(f);
}

const vnPath *vnMeta::FindPath(const char *name, vnPath *copy) const {
  const vnPath *p = (const vnPath *)meta_find_owned(Lookup(name, kvnMetaPath));
  // copy receives an assignment of the owned object, and the returned pointer stays owned by this
  // record.
  if (p != nullptr && copy != nullptr) *copy = *p;
  return p;
}

const vnMeta *vnMeta::FindMeta(const char *name, vnMeta *copy) const {
  const vnMeta *m = (const vnMeta *)meta_find_owned(Lookup(name, kvnMetaRecord));
  if (m != nullptr && copy != nullptr) *copy = *m;
  return m;
}

bool vnMeta::RemoveField(const char *name, uint32_t type) {
  if (name == nullptr) return false;
  // Walks the links so that the newest match can be unlinked without a back pointer; only that one
  // field is removed.
  for (Field **link = &fFields; *link != nullptr; link = &(*link)->fNext) {
    Field *f = *link;
    if (f->fType == type && std::strcmp(meta_name(f), name) == 0) {
      *link = f->fNext;
      meta_free_field(f);
      return true;
    }
  }
  return false;
}

int32_t vnMeta::FieldCount() const {
  int32_t n = 0;
  for (const Field *f = fFields; f != nullptr; f = f->fNext) n++;
  return n;
}

const char *vnMeta::GetField(int32_t index, uint32_t *type, int32_t *count, const void **data) const {
  vnThrowIfBadParam(index < 0);
  const Field *f = fFields;
  // Index 0 is the newest field, and an index past the end throws.
  for (; f != nullptr && index > 0; index--) f = f->fNext;
  vnThrowIfBadParam(f == nullptr);
  if (type != nullptr) *type = f->fType;
  if (count != nullptr) *count = f->fCount;
  if (data != nullptr) *data = meta_data(f);
  return meta_name(f);
}

bool vnMeta::Equal(const vnMeta &a, const vnMeta &b) {
  // The records are equal when the names and field counts match and every field of a is found in b
  // with the same entry size, count and bytes.
  if (a.fName.Compare(b.fName.Chars()) != 0 || a.FieldCount() != b.FieldCount()) return false;
  for (const Field *fa = a.fFields; fa != nullptr; fa = fa->fNext) {
    const Field *fb = b.Lookup(meta_name(fa), fa->fType);
    if (fb == nullptr || fb->fEntrySize != fa->fEntrySize || fb->fCount != fa->fCount ||
        std::memcmp(meta_data(fa), meta_data(fb), (size_t)fa->fEntrySize * fa->fCount) != 0)
      return false;
  }
  return true;
}

/* ---- class descriptions ---- */

struct vnMetaDesc::Entry {
  Entry *fNext;
  vnString fName;
  uint32_t fType;
  uint32_t fFlags;
  int32_t fMin, fMax;
  uint8_t fHasRange;
};

vnMetaDesc::~vnMetaDesc() {
  while (fEntries != nullptr) {
    Entry *e = fEntries;
    fEntries = e->fNext;
    delete e;
  }
}

void vnMetaDesc::AddField(const char *name, uint32_t type, uint32_t flags, const int32_t range[2]) {
  // Without a range the bounds stay 0 and fHasRange stays 0.
  Entry *e = new Entry{fEntries, vnString(name), type, flags, 0, 0, 0};
  if (range != nullptr) {
    e->fMin = range[0];
    e->fMax = range[1];
    e->fHasRange = 1;
  }
  fEntries = e;
}

bool vnMetaDesc::FindField(const char *name, uint32_t *type, uint32_t *flags, bool *hasRange,
                           int32_t range[2]) const {
  if (name == nullptr) return false;
  for (const Entry *e = fEntries; e != nullptr; e = e->fNext) {
    // The first match, which is the newest entry of that name, fills the outputs; nil outputs are
    // skipped.
    if (e->fName.Compare(name) != 0) continue;
    if (type != nullptr) *type = e->fType;
    if (flags != nullptr) *flags = e->fFlags;
    if (hasRange != nullptr) *hasRange = e->fHasRange != 0;
    if (range != nullptr) {
      range[0] = e->fMin;
      range[1] = e->fMax;
    }
    return true;
  }
  return false;
}

/* ---- class registry ---- */

struct vnMetaRegistry::Entry {
  Entry *fNext;
  vnString fName;
  uint32_t fKind;
  vnMetaDescribeProc fDescribe;
  vnMetaCreateProc fCreate;
};

vnMetaRegistry::~vnMetaRegistry() {
  while (fEntries != nullptr) {
    Entry *e = fEntries;
    fEntries = e->fNext;
    delete e;
  }
}

void vnMetaRegistry::RegisterClass(const char *name, uint32_t kind, vnMetaDescribeProc describe,
                                   vnMetaCreateProc create) {
  // Prepended, so a later registration of the same name hides the earlier one.
  fEntries = new Entry{fEntries, vnString(name), kind, describe, create};
}

const vnMetaRegistry::Entry *vnMetaRegistry::Lookup(const char *name) const {
  if (name == nullptr) return nullptr;
  for (const Entry *e = fEntries; e != nullptr; e = e->fNext)
    if (e->fName.Compare(name) == 0) return e;
  return nullptr;
}

bool vnMetaRegistry::Describe(const char *name, uint32_t *kind, vnMetaDesc *desc) const {
  const Entry *e = Lookup(name);
  if (e == nullptr) return false;
  if (kind != nullptr) *kind = e->fKind;
  // desc is filled only when the entry has a describe callback; the return value only reports that
  // the name is known.
  if (desc != nullptr && e->fDescribe != nullptr) e->fDescribe(desc);
  return true;
}

vnMetaAble *vnMetaRegistry::Create(const char *name, uint32_t kind, const vnMeta *meta) const {
  const Entry *e = Lookup(name);
  // A kind of 0 accepts any registered kind. A missing entry, a kind mismatch or a missing create
  // callback gives nil.
  if (e == nullptr || (kind != 0 && kind != e->fKind) || e->fCreate == nullptr) return nullptr;
  return e->fCreate(meta);
}
