/*
** vnTArray: growable array of plain values {fArray, fCount, fReserve}.
** Elements are copied by assignment; no element constructor or destructor
** runs, so only trivially copyable types are stored.  Storage never
** shrinks except through Reset.  Growth (Expand): when the array must
** grow, an empty reserve first becomes the need, then the reserve doubles
** at least once and until it covers the need; so one append to an empty
** array reserves 2, AppendCount(5) reserves 10.
**
** Failed checks ("bad index", "bad count", "bad AppendCount") are
** assertions: reported, then vnException {1, 0} is thrown with the array
** unchanged.  New storage is always obtained before old storage is freed,
** so an allocation failure leaves the array as it was.
*/
#ifndef VNTARRAY_H
#define VNTARRAY_H

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vntypes.h"

template <class T>
class vnTArray {
  static_assert(std::is_trivially_copyable_v<T>, "vnTArray holds plain values only");

 public:
  vnTArray() : fArray(nullptr), fCount(0), fReserve(0) {}
  explicit vnTArray(int32_t count) : fArray(nullptr), fCount(0), fReserve(0) {
    vnASSERT(count >= 1, "bad count");
    fArray = new T[count];
    fCount = fReserve = count;
  }
  vnTArray(const vnTArray &other) : fArray(nullptr), fCount(0), fReserve(0) { *this = other; }
  ~vnTArray() { delete[] fArray; }

  vnTArray &operator=(const vnTArray &other) {
    if (this == &other) return *this;
    if (fCount != other.fCount) SetCount(other.fCount);
    for (int32_t i = 0; i < fCount; i++) fArray[i] = other.fArray[i];
    return *this;
  }

  T &operator[](int32_t index) {
    vnASSERT((uint32_t)index < (uint32_t)fCount, "bad index");
    return fArray[index];
  }
  const T &operator[](int32_t index) const {
    vnASSERT((uint32_t)index < (uint32_t)fCount, "bad index");
    return fArray[index];
  }

  int32_t Count() const { return fCount; }
  int32_t Reserve() const { return fReserve; }
  T *AcquireArray() const { return fArray; }
  T *Begin() const { return fArray; }
  T *End() const { return fArray + fCount; }

  void Append(const T &item) {
    T copy = item; /* item may live in the storage that Expand replaces */
    Expand(1);
    fArray[fCount - 1] = copy;
  }
  /* The new last element, not initialised. */
  T *Push() {
    Expand(1);
    return &fArray[fCount - 1];
  }
  /* The first of n new elements, not initialised. */
  T *AppendCount(int32_t n) {
    vnASSERT(n >= 1, "bad AppendCount");
    Expand(n);
    return &fArray[fCount - n];
  }

  void Expand(int32_t n) {
    vnASSERT(n >= 0 && (int64_t)fCount + n <= INT32_MAX, "bad count");
    int32_t need = fCount + n;
    if (need > fReserve) {
      int64_t reserve = fReserve == 0 ? need : fReserve;
      do reserve *= 2; while (reserve < need);
      if (reserve > INT32_MAX) reserve = INT32_MAX;
      T *grown = new T[(size_t)reserve];
      if (fCount > 0) std::memcpy((void *)grown, (const void *)fArray, sizeof(T) * (size_t)fCount);
      delete[] fArray;
      fArray = grown;
      fReserve = (int32_t)reserve;
    }
    fCount = need;
  }

  /* n <= fReserve keeps the elements; a larger n replaces the storage
  ** with exactly n new (uninitialised) elements. */
  void SetCount(int32_t n) {
    vnASSERT(n >= 0, "bad count");
    if (n == 0) {
      Reset();
    } else if (n <= fReserve) {
      fCount = n;
    } else {
      T *fresh = new T[n];
      delete[] fArray;
      fArray = fresh;
      fReserve = fCount = n;
    }
  }

  void SetReserve(int32_t n) {
    if (n <= fReserve) return;
    T *grown = new T[n];
    if (fCount > 0) std::memcpy((void *)grown, (const void *)fArray, sizeof(T) * (size_t)fCount);
    delete[] fArray;
    fArray = grown;
    fReserve = n;
  }

  void Reset() {
    if (fArray) {
      delete[] fArray;
      fArray = nullptr;
      fCount = fReserve = 0;
    }
  }

  void Remove(int32_t index) {
    vnASSERT((uint32_t)index < (uint32_t)fCount, "bad index");
    RemoveCount(index, 1);
  }

  /* Removing every element frees the storage.  A range outside the array
  ** fails "bad index" and changes nothing. */
  void RemoveCount(int32_t index, int32_t n) {
    vnASSERT(index >= 0 && n >= 0 && (int64_t)index + n <= fCount, "bad index");
    if (n == fCount) {
      Reset();
      return;
    }
    for (int32_t i = index; i < fCount - n; i++) fArray[i] = fArray[i + n];
    fCount -= n;
  }

  T *fArray;
  int32_t fCount;
  int32_t fReserve;
};

#endif
