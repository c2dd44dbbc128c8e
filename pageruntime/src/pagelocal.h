/*
** Shared between the page reader's files: the bad-offset message, the
** silent string check, the count of attribute records read, and the
** index's answer to a look-up.
*/
#ifndef PAGERUNTIME_PAGELOCAL_H
#define PAGERUNTIME_PAGELOCAL_H

#include <cstdint>

#include "pageruntime/page.h"

void PageBadOffset(uint64_t offset);
/* The zero-terminated string at offset, or null (no message). */
const char *PageStringIn(const Page *page, uint64_t offset);
/* The name offset of an attribute record (bits 23-0 of its first word). */
uint32_t PageNameOffset(const uint8_t *attribute);
void PageCountReads(uint64_t records);

/* Answers a look-up in a valid object from the page's index: true with
** the attribute or null (after the message a failed look-up gives); false
** when the index cannot answer and the caller passes the attributes. */
bool PageIndexFind(const Page *page, const uint8_t *object, const char *name, const uint8_t **found);

#endif
