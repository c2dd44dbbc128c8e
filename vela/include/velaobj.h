/*
** Vela values and object layouts.
**
** A VelaValue is one pointer-sized word.  With the low bit set it is a small
** integer (the value shifted left by one; range -2^30 .. 2^30-1, the same on
** every build so that scripts see one number model).  With the low bit clear
** it is the address of an object whose first word points to the object's
** VelaDispatch type record.  The word 0 is never a script value; it means
** "none" in the few places that need it (no current code, an unset field
** during interpreter creation) and the collector leaves it alone.
**
** Heap objects are made of pointer-sized words followed by an optional byte
** payload; VelaObjectBytes() is the one size rule that allocation and the
** collector's copy share.  Every object is at least two words long, because
** the collector overwrites the first two words of a copied object with a
** forwarding record {BrokenHeart, new address}.
*/
#ifndef VELA_VELAOBJ_H
#define VELA_VELAOBJ_H

#include <cstddef>
#include <cstdint>

typedef uintptr_t VelaValue;

struct VelaInterpreter;
struct VelaStream;
struct VelaDispatch;

/* ---- small integers ---------------------------------------------------- */

#define VELA_SMALL_MIN (-0x40000000)
#define VELA_SMALL_MAX 0x3FFFFFFF

inline bool VelaIsSmall(VelaValue v) { return (v & 1) != 0; }
inline bool VelaFitsSmall(int32_t i) { return i >= VELA_SMALL_MIN && i <= VELA_SMALL_MAX; }
/* Only for values that VelaFitsSmall accepts; VelaMakeInteger boxes the rest. */
inline VelaValue VelaSmall(int32_t i) { return ((VelaValue)(intptr_t)i << 1) | 1; }
inline int32_t VelaSmallValue(VelaValue v) { return (int32_t)((intptr_t)v >> 1); }

/* ---- the type record --------------------------------------------------- */

typedef bool (*VelaGetPropertyFn)(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue *result);
typedef bool (*VelaSetPropertyFn)(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue value);
typedef VelaValue (*VelaNewInstanceFn)(VelaInterpreter *in, VelaValue v);
typedef void (*VelaPrintFn)(VelaInterpreter *in, VelaValue v, VelaStream *s);
typedef size_t (*VelaSizeFn)(VelaValue obj);
typedef VelaValue (*VelaCopyFn)(VelaInterpreter *in, VelaValue v);
typedef void (*VelaScanFn)(VelaInterpreter *in, VelaValue obj);
typedef uint32_t (*VelaHashFn)(VelaValue v);
typedef void (*VelaFreeFn)(VelaInterpreter *in, VelaValue cobject);

/* The 15-field record shared by all objects of one type, in this order. */
struct VelaDispatch {
  const char *name;            /* type name: what Type answers and printing shows */
  VelaDispatch *identity;      /* what "is a" tests compare with */
  VelaGetPropertyFn getProperty;
  VelaSetPropertyFn setProperty;
  VelaNewInstanceFn newInstance;
  VelaPrintFn print;
  VelaSizeFn size;             /* bytes the object occupies in the heap */
  VelaCopyFn copy;             /* the value's address after a collection */
  VelaScanFn scan;             /* copy the values the object holds */
  VelaHashFn hash;
  VelaValue classObject;       /* type object of a native class; 0 in static records */
  size_t dataSize;             /* native data bytes of each CObject of the class */
  VelaFreeFn freeHandler;      /* called for CObjects that die in a collection */
  VelaDispatch *parent;        /* parent record of a native class */
  VelaDispatch *next;          /* interpreter's list of run-time records */
};

/* Static records of the language.  Run-time records (Type, File and one per
** native class) are copies of VelaCObjectDispatch made by VelaMakeRuntimeType. */
extern VelaDispatch VelaBrokenHeartDispatch;
extern VelaDispatch VelaObjectDispatch;
extern VelaDispatch VelaPropertyDispatch;
extern VelaDispatch VelaMethodDispatch;
extern VelaDispatch VelaCMethodDispatch;
extern VelaDispatch VelaCompiledCodeDispatch;
extern VelaDispatch VelaStringDispatch;
extern VelaDispatch VelaIntegerDispatch;
extern VelaDispatch VelaFloatDispatch;
extern VelaDispatch VelaSymbolDispatch;
extern VelaDispatch VelaVectorDispatch;
extern VelaDispatch VelaMovedVectorDispatch;
extern VelaDispatch VelaEnvironmentDispatch;
extern VelaDispatch VelaStackEnvironmentDispatch;
extern VelaDispatch VelaMovedEnvironmentDispatch;
extern VelaDispatch VelaHashTableDispatch;
extern VelaDispatch VelaCObjectDispatch;
extern VelaDispatch VelaVPMethodDispatch;

/* ---- object layouts ---------------------------------------------------- */

#define VELA_WORD ((size_t)sizeof(VelaValue))

/* Bytes of an object of `words` header words (the type word included) and a
** byte payload, rounded up to whole words. */
inline size_t VelaObjectBytes(size_t words, size_t payload) {
  return (words * VELA_WORD + payload + VELA_WORD - 1) & ~(VELA_WORD - 1);
}

struct VelaHeader { VelaDispatch *type; };

/* Object: class is where missing properties are inherited from (nil for
** none); properties is nil, a chain of Property records, or a HashTable of
** chains; count is the number of properties. */
struct VelaObject { VelaDispatch *type; VelaValue klass; VelaValue properties; uintptr_t count; };
struct VelaProperty { VelaDispatch *type; VelaValue key; VelaValue value; VelaValue next; };
/* Method: a closure over a CompiledCode. */
struct VelaMethod { VelaDispatch *type; VelaValue code; VelaValue env; VelaValue scopeObject; };

typedef VelaValue (*VelaCMethodHandler)(VelaInterpreter *in);
/* CMethod entry: a static record, itself a valid value that never moves.
** Tables end with an entry whose name is null. */
struct VelaCMethod { VelaDispatch *type; const char *name; VelaCMethodHandler handler; };

typedef VelaValue (*VelaVPGetter)(VelaInterpreter *in, VelaValue obj);
typedef void (*VelaVPSetter)(VelaInterpreter *in, VelaValue obj, VelaValue value);
/* VPMethod entry: a native property; no setter = read-only, no getter =
** write-only.  Static like CMethod entries; tables end with a null name. */
struct VelaVPMethod { VelaDispatch *type; const char *name; VelaVPGetter getter; VelaVPSetter setter; };

/* Basic vector: Environment, StackEnvironment, MovedEnvironment, HashTable
** and CompiledCode.  A CompiledCode holds element 0 = byte code (a String),
** element 1 = name (a String) or nil, elements 2.. the literals. */
struct VelaBasicVector { VelaDispatch *type; uintptr_t count; VelaValue values[1]; };

/* Forwarding record left in from-space by the collector. */
struct VelaBrokenHeart { VelaDispatch *type; VelaValue to; };

/* String: length counts bytes (NULs allowed); a NUL follows the bytes.
** The bytes run on past the one declared (as values[] of a basic vector
** does); the record is 3 words all the same. */
struct VelaString { VelaDispatch *type; uintptr_t length; uint8_t bytes[1]; };
struct VelaInteger { VelaDispatch *type; intptr_t value; /* holds an int32_t */ };
struct VelaFloat { VelaDispatch *type; double value; };
/* Symbols live outside the heap and never move. */
struct VelaSymbol { VelaDispatch *type; uint32_t hash; uint32_t length; char name[1]; };

/* Vector: three header words.  A Vector that grows past its capacity turns
** into a MovedVector {type, old capacity, target}: the capacity word stays so
** that its size is unchanged; the target may itself have moved again. */
struct VelaVector { VelaDispatch *type; uintptr_t capacity; uintptr_t size; VelaValue elements[1]; };
struct VelaMovedVector { VelaDispatch *type; uintptr_t capacity; VelaValue target; };

/* CObject: an Object of a native class.  `next` links the CObjects of one
** heap space and lies outside the first two words, which a forwarding
** record overwrites.  The data holds one native pointer or, for classes
** registered with a data size, that many bytes of inline data. */
struct VelaCObject {
  VelaDispatch *type;
  VelaValue klass;
  VelaValue properties;
  uintptr_t count;
  VelaValue next;
  union { void *pointer; unsigned char bytes[sizeof(void *)]; } data;
};
#define VELA_COBJECT_HEAD (5 * VELA_WORD)

/* ---- access ------------------------------------------------------------ */

inline VelaDispatch *VelaTypeOf(VelaValue v) {
  return VelaIsSmall(v) ? &VelaIntegerDispatch : ((VelaHeader *)v)->type;
}
/* Exactly of type T. */
inline bool VelaIsExactly(VelaValue v, const VelaDispatch *t) { return VelaTypeOf(v) == t; }
/* Is a T (identity test: a CMethod is a Method, a MovedVector a Vector). */
inline bool VelaIsA(VelaValue v, const VelaDispatch *t) { return VelaTypeOf(v)->identity == t; }

inline VelaObject *VelaAsObject(VelaValue v) { return (VelaObject *)v; }
inline VelaProperty *VelaAsProperty(VelaValue v) { return (VelaProperty *)v; }
inline VelaMethod *VelaAsMethod(VelaValue v) { return (VelaMethod *)v; }
inline VelaCMethod *VelaAsCMethod(VelaValue v) { return (VelaCMethod *)v; }
inline VelaVPMethod *VelaAsVPMethod(VelaValue v) { return (VelaVPMethod *)v; }
inline VelaBasicVector *VelaAsBasic(VelaValue v) { return (VelaBasicVector *)v; }
inline VelaString *VelaAsString(VelaValue v) { return (VelaString *)v; }
inline VelaSymbol *VelaAsSymbol(VelaValue v) { return (VelaSymbol *)v; }
inline VelaFloat *VelaAsFloat(VelaValue v) { return (VelaFloat *)v; }
inline VelaCObject *VelaAsCObject(VelaValue v) { return (VelaCObject *)v; }

inline bool VelaIsString(VelaValue v) { return VelaIsExactly(v, &VelaStringDispatch); }
inline bool VelaIsSymbol(VelaValue v) { return VelaIsExactly(v, &VelaSymbolDispatch); }
inline bool VelaIsFloat(VelaValue v) { return VelaIsExactly(v, &VelaFloatDispatch); }
/* A small integer or a boxed Integer. */
inline bool VelaIsInteger(VelaValue v) { return VelaIsSmall(v) || ((VelaHeader *)v)->type == &VelaIntegerDispatch; }
/* The 32-bit value of an Integer (small or boxed); only for VelaIsInteger values. */
inline int32_t VelaIntegerValue(VelaValue v) {
  return VelaIsSmall(v) ? VelaSmallValue(v) : (int32_t)((VelaInteger *)v)->value;
}

inline const uint8_t *VelaStringBytes(VelaValue s) { return VelaAsString(s)->bytes; }
inline uint32_t VelaStringLength(VelaValue s) { return (uint32_t)VelaAsString(s)->length; }

/* Elements of a CompiledCode: byte code, name, literals. */
inline VelaValue VelaCodeElement(VelaValue code, size_t i) { return VelaAsBasic(code)->values[i]; }
inline uint32_t VelaCodeCount(VelaValue code) { return (uint32_t)VelaAsBasic(code)->count; }
inline uint8_t *VelaCodeBytes(VelaValue code) { return VelaAsString(VelaAsBasic(code)->values[0])->bytes; }

#endif
