/*
** The intrusive list every list of the linker is made of.  A record kept in
** a list begins with a list_item (records derive from it), so an item
** pointer converts back to its record.  An item belongs to at most one list
** at a time; `list` names that list, or is null while the item is unlinked.
*/
#ifndef OBJLINK_LIST_H
#define OBJLINK_LIST_H

#include <cstdint>

struct list;

/* Item flag: hidden from name lookup (non-external symbols). */
#define ITEM_HIDDEN 0x0002

struct list_item {
  struct list *list = nullptr;
  list_item *left = nullptr;
  list_item *right = nullptr;
  const char *name = nullptr;
  uint16_t flags = 0;
};

struct list {
  list_item *first = nullptr;
  list_item *last = nullptr;
  uint32_t nel = 0;
};

void listAppend(struct list *l, list_item *it);
void listPrepend(struct list *l, list_item *it);
/* Inserts `what` in front of `which` (at the end when `which` is null). */
void listInsertBefore(struct list *l, list_item *which, list_item *what);
void listUnlink(list_item *it);
/* Moves every item of l2 to the end of l1; l2 is left empty. */
void listJoin(struct list *l1, struct list *l2);
/* The first item named exactly `name` that is not hidden, or null. */
list_item *listByName(const struct list *l, const char *name);
const char *itemName(const list_item *it);

/* String lists: items whose names are private copies, freed together. */
list_item *listAddString(struct list *l, const char *s);
void listFreeStrings(struct list *l);

#endif
