/*
** Hashing of names and other bytes that come from outside the program.
**
** A hash table filled from a file (a page's attribute names, a linker's
** symbols, a list's entries) must not let the file choose which entries
** fall together: every table hashes every byte of its keys, under a seed
** of its own drawn when the table is made, through XXH3 (the xxHash
** library).  A file cannot know the seed, so no set of names collides
** more often than chance, whatever the file lists.
*/
#ifndef PLATFORM_HASHBYTES_H
#define PLATFORM_HASHBYTES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/* A fresh seed from the system's random source: one per table. */
uint64_t hb_Seed(void);

/* XXH3 of n bytes at p under seed. */
uint64_t hb_Hash(uint64_t seed, const void *p, size_t n);

/* The hasher of an unordered container keyed by text: each container
** that holds one draws its own seed. */
struct hb_TextHash {
  using is_transparent = void;
  uint64_t seed = hb_Seed();
  size_t operator()(std::string_view s) const { return (size_t)hb_Hash(seed, s.data(), s.size()); }
  size_t operator()(const std::string &s) const { return (size_t)hb_Hash(seed, s.data(), s.size()); }
  size_t operator()(const char *s) const { return operator()(std::string_view(s)); }
};

#endif
