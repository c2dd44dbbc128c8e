/*
** Vela byte code: opcode numbers, names and operand formats.
**
** One opcode byte is followed by its operands.  16-bit operands are stored
** least significant byte first.  Operand formats:
**   0  none
**   1  one unsigned byte
**   2  two unsigned bytes (environment depth and index; AFRAME counts)
**   3  16-bit branch target, an offset from the start of the function's code
**      (LINE: a line number)
**   4  16-bit element number of the running CompiledCode (a literal)
**   5  SWITCH table: 16-bit count k, k pairs {16-bit literal, 16-bit target},
**      then the 16-bit default target
** Opcode 0 and everything above VOP_LAST are invalid.
*/
#ifndef VELA_VELAOPCODES_H
#define VELA_VELAOPCODES_H

#include <cstdint>

enum VelaOpcode : uint8_t {
  VOP_BRT = 0x01, VOP_BRF, VOP_BR, VOP_T, VOP_NIL, VOP_PUSH, VOP_NOT,
  VOP_ADD = 0x08, VOP_SUB, VOP_MUL, VOP_DIV, VOP_REM, VOP_BAND, VOP_BOR, VOP_XOR,
  VOP_BNOT = 0x10, VOP_SHL, VOP_SHR, VOP_LT, VOP_LE, VOP_EQ, VOP_NE, VOP_GE,
  VOP_GT = 0x18, VOP_LIT, VOP_GREF, VOP_GSET, VOP_GETP, VOP_SETP, VOP_RETURN, VOP_CALL,
  VOP_SEND = 0x20, VOP_EREF, VOP_ESET, VOP_FRAME, VOP_UNFRAME, VOP_VREF, VOP_VSET, VOP_NEG,
  VOP_INC = 0x28, VOP_DEC, VOP_DUP2, VOP_DROP, VOP_DUP, VOP_OVER, VOP_NEWOBJECT, VOP_CFRAME,
  VOP_NEWVECTOR = 0x30, VOP_AFRAME, VOP_AFRAMER, VOP_CLOSE, VOP_SWITCH, VOP_ARGSGE,
  VOP_PUSHSCOPE, VOP_LINE,
  VOP_THROW = 0x38,
  VOP_LAST = VOP_THROW
};

struct VelaOpInfo {
  const char *name;
  uint8_t format;
};

/* Indexed by opcode; entry 0 stands for every invalid byte. */
inline constexpr VelaOpInfo kVelaOps[VOP_LAST + 1] = {
    {nullptr, 0},
    {"BRT", 3},    {"BRF", 3},      {"BR", 3},      {"T", 0},       {"NIL", 0},
    {"PUSH", 0},   {"NOT", 0},      {"ADD", 0},     {"SUB", 0},     {"MUL", 0},
    {"DIV", 0},    {"REM", 0},      {"BAND", 0},    {"BOR", 0},     {"XOR", 0},
    {"BNOT", 0},   {"SHL", 0},      {"SHR", 0},     {"LT", 0},      {"LE", 0},
    {"EQ", 0},     {"NE", 0},       {"GE", 0},      {"GT", 0},      {"LIT", 4},
    {"GREF", 4},   {"GSET", 4},     {"GETP", 0},    {"SETP", 0},    {"RETURN", 0},
    {"CALL", 1},   {"SEND", 1},     {"EREF", 2},    {"ESET", 2},    {"FRAME", 1},
    {"UNFRAME", 0}, {"VREF", 0},    {"VSET", 0},    {"NEG", 0},     {"INC", 0},
    {"DEC", 0},    {"DUP2", 0},     {"DROP", 0},    {"DUP", 0},     {"OVER", 0},
    {"NEWOBJECT", 0}, {"CFRAME", 1}, {"NEWVECTOR", 0}, {"AFRAME", 2}, {"AFRAMER", 2},
    {"CLOSE", 0},  {"SWITCH", 5},   {"ARGSGE", 1},  {"PUSHSCOPE", 0}, {"LINE", 3},
    {"THROW", 0}};

/* The opcode's entry, or null for an invalid byte. */
inline const VelaOpInfo *VelaOpLookup(unsigned byte) {
  return byte >= 1 && byte <= VOP_LAST ? &kVelaOps[byte] : nullptr;
}

#endif
