/*
** Doubly linked intrusive lists with a count.
*/
#include "objlink/list.h"

#include <cstdlib>
#include <cstring>

// A null which appends; the left neighbour comes from which->left or from l->last. The item's old
// links are overwritten, not unlinked, so it must not sit in any list already.
void listInsertBefore(struct list *l, list_item *which, list_item *what) {
  what->list = l;
  what->right = which;
  what->left = which ? which->left : l->last;
  if (what->left) what->left->right = what; else l->first = what;
  if (which) which->left = what; else l->last = what;
  l->nel++;
}

void listAppend(struct list *l, list_item *it) { listInsertBefore(l, nullptr, it); }

void listPrepend(struct list *l, list_item *it) { listInsertBefore(l, l->first, it); }

// An item with no list is left alone, so unlinking twice is harmless; cleared links keep a stale
// item from reaching its former neighbours.
void listUnlink(list_item *it) {
  struct list *l = it->list;
  if (!l) return;
  if (it->left) it->left->right = it->right; else l->first = it->right;
  if (it->right) it->right->left = it->left; else l->last = it->left;
  l->nel--;
  it->list = nullptr;
  it->left = it->right = nullptr;
}

// Every item of l2 is retargeted to l1 before the empty check; l2 ends empty.
void listJoin(struct list *l1, struct list *l2) {
  for (list_item *it = l2->first; it; it = it->right) it->list = l1;
  if (!l2->first) return;
  if (l1->last) {
    l1->last->right = l2->first;
    l2->first->left = l1->last;
  } else {
    l1->first = l2->first;
  }
  l1->last = l2->last;
  l1->nel += l2->nel;
  l2->first = l2->last = nullptr;
  l2->nel = 0;
}

// Hidden items never match, so only visible names are found; the first match wins.
list_item *listByName(const struct list *l, const char *name) {
  for (list_item *it = l->first; it; it = it->right)
    if (!(it->flags & ITEM_HIDDEN) && it->name && strcmp(it->name, name) == 0) return it;
  return nullptr;
}

const char *itemName(const list_item *it) { return it->name ? it->name : ""; }

list_item *listAddString(struct list *l, const char *s) {
  list_item *it = new list_item;
  it->name = strdup(s);
  listAppend(l, it);
  return it;
}

// Only for lists built by listAddString: names are released with free and items with delete.
void listFreeStrings(struct list *l) {
  list_item *it = l->first;
  while (it) {
    list_item *next = it->right;
    free((void *)it->name);
    delete it;
    it = next;
  }
  l->first = l->last = nullptr;
  l->nel = 0;
}
