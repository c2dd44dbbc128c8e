/*
** Meta records: a named list of typed, named fields through which a
** vnMetaAble object describes itself (vnMeta), the fields a class accepts
** (vnMetaDesc), and the registry mapping class names to create functions
** (vnMetaRegistry).
**
** Field types: 0 bytes (entry size 1), 1 unsigned 32-bit and 2 signed
** 32-bit (entry size 4), 3 string (one entry of strlen + 1 bytes), 4 path
** and 5 nested record (one entry of a pointer's size, pointing at an object
** the field owns).  Fields are kept newest first.
*/
#ifndef VNMETA_H
#define VNMETA_H

#include <cstdint>

#include "vnstring.h"
#include "vntypes.h"

class vnPath;

enum {
  kvnMetaBytes = 0,
  kvnMetaUInt32 = 1,
  kvnMetaInt32 = 2,
  kvnMetaString = 3,
  kvnMetaPath = 4,
  kvnMetaRecord = 5
};

class vnMeta {
 public:
  explicit vnMeta(const char *name = nullptr);
  /* Deep copies: path and nested fields get their own copies.  Fields are
  ** added one by one from the source's newest, so a copy lists them in the
  ** opposite order. */
  vnMeta(const vnMeta &src);
  vnMeta &operator=(const vnMeta &src);
  ~vnMeta();

  void ClearFields();
  const char *GetName() const { return fName.Chars(); }
  void SetName(const char *name);
  bool NameEquals(const char *name) const;

  /* A new newest field of count entries ("field is nil", "bad count");
  ** data copied from src when given.  Returns the data area. */
  void *AddField(const char *name, uint32_t type, int32_t count, const void *src, uint32_t entrySize);
  /* Types 0, 1 and 2 only; any other type throws {1, 0}. */
  void *AddScalarField(const char *name, uint32_t type, int32_t count, const void *src);
  void AddBool(const char *name, bool v);
  void AddUInt32(const char *name, uint32_t v);
  void AddUInt32s(const char *name, int32_t count, const uint32_t values[]);
  void AddInt32(const char *name, int32_t v);
  void AddIntField(const char *name, int32_t count, const int32_t values[]);
  void AddStringField(const char *name, const char *text);
  void AddPath(const char *name, const vnPath *path);
  void AddMeta(const char *name, const vnMeta *record);

  /* The newest field with both the name and the type: its data, or nil. */
  const void *FindField(const char *name, uint32_t type) const;
  bool FindBool(const char *name, bool *value) const;
  bool FindUInt32(const char *name, uint32_t *value) const;
  bool FindInt32(const char *name, int32_t *value) const;
  const uint32_t *FindUInt32s(const char *name, int32_t *count, uint32_t copy[]) const;
  const int32_t *FindIntField(const char *name, int32_t *count, int32_t copy[]) const;
  const char *FindStringField(const char *name, uint32_t *length) const;
  bool StringEquals(const char *name, const char *text) const;
  const vnPath *FindPath(const char *name, vnPath *copy) const;
  const vnMeta *FindMeta(const char *name, vnMeta *copy) const;
  bool RemoveField(const char *name, uint32_t type);

  int32_t FieldCount() const;
  /* The index-th field from the newest; an index out of range throws {4, 0}. */
  const char *GetField(int32_t index, uint32_t *type, int32_t *count, const void **data) const;

  /* Same name and fields (compared by name, type, entry size, count and
  ** data bytes; path and record fields by their object pointers). */
  static bool Equal(const vnMeta &a, const vnMeta &b);

  struct Field;

 private:
  const Field *Lookup(const char *name, uint32_t type) const;
  void Swap(vnMeta &other);

  vnString fName;
  Field *fFields;
};

typedef void (*vnMetaDescribeProc)(vnMetaDesc *desc);

class vnMetaDesc {
 public:
  vnMetaDesc() : fEntries(nullptr) {}
  ~vnMetaDesc();
  vnMetaDesc(const vnMetaDesc &) = delete;
  vnMetaDesc &operator=(const vnMetaDesc &) = delete;

  /* range, when given, is {min, max}. */
  void AddField(const char *name, uint32_t type, uint32_t flags, const int32_t range[2]);
  bool FindField(const char *name, uint32_t *type, uint32_t *flags, bool *hasRange, int32_t range[2]) const;

 private:
  struct Entry;
  Entry *fEntries;
};

class vnMetaRegistry {
 public:
  vnMetaRegistry() : fEntries(nullptr) {}
  ~vnMetaRegistry();
  vnMetaRegistry(const vnMetaRegistry &) = delete;
  vnMetaRegistry &operator=(const vnMetaRegistry &) = delete;

  void RegisterClass(const char *name, uint32_t kind, vnMetaDescribeProc describe, vnMetaCreateProc create);
  bool Describe(const char *name, uint32_t *kind, vnMetaDesc *desc) const;
  /* nil for an unknown name, or for a non-zero kind that differs from the
  ** registered one. */
  vnMetaAble *Create(const char *name, uint32_t kind, const vnMeta *meta) const;

 private:
  struct Entry;
  const Entry *Lookup(const char *name) const;
  Entry *fEntries;
};

#endif
