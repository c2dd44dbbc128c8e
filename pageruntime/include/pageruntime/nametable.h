/*
** Name tables: records found by an exact, case-sensitive name in one
** probe, for the names a page gives its widgets and text styles.  A page
** may list one object tens of thousands of times and ask for one long name
** from each listing: walking a list of names at each look-up made the load
** grow with listings times listings.
**
** The first record added under a name is the one found.  Names longer than
** NAME_TABLE_MAX bytes are neither kept nor found, so no look-up reads
** more of a name than that.  A table that found no memory for a name says
** so (NameTableComplete false): its user then walks its own list.
*/
#ifndef PAGERUNTIME_NAMETABLE_H
#define PAGERUNTIME_NAMETABLE_H

#include <cstddef>
#include <cstdint>

enum { NAME_TABLE_MAX = 4096 };

struct NameTableEntry;

struct NameTable {
  NameTableEntry *slots; /* open addressing, never more than half full */
  uint32_t bits, used;
  uint64_t seed;
  bool incomplete; /* a name could not be kept */
};

/* Adds the record under the name unless the name is there already (or is
** longer than NAME_TABLE_MAX); false, and the table incomplete, when
** memory is short.  The name must stay as it is while the table keeps it. */
bool NameTableAdd(NameTable *t, const char *name, void *record);
/* The first record added under the name, or null. */
void *NameTableFind(const NameTable *t, const char *name);
inline bool NameTableComplete(const NameTable *t) { return !t->incomplete; }
/* Empties the table and frees its memory; it may be used again, under
** the seed it drew when first used. */
void NameTableClear(NameTable *t);
/* strcmp(a, b) == 0, its bytes counted with the tables' (for the walks
** that stand in for a table short of memory). */
bool NameTableSame(const char *a, const char *b);
/* Test hooks: the name bytes compared and hashed so far, and the slots
** that adds and look-ups visited (growing included). */
uint64_t NameTableBytesRead();
uint64_t NameTableProbes();

#endif
