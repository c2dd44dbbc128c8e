/*
** symtrim: rewrites one KX COFF object or executable with a smaller symbol
** table.  The object is read with objlink's loader and written through its
** merging, numbering and writing steps; only the choice of symbols and the
** rewriting of relocation records live here.
*/
#ifndef SYMTRIM_STRIP_H
#define SYMTRIM_STRIP_H

#include <cstdint>
#include <string>
#include <vector>

#include "objlink/coff.h"
#include "objlink/list.h"

#define SYMTRIM_VERSION "2.9.15"

/* What one run keeps.  The defaults are a plain run. */
struct stripOptions {
  int retainLnrec = 0;    /* -l: keep line-number records */
  int retainExtern = 0;   /* -E: keep every external symbol */
  int retainReloc = 1;    /* keep relocation records and their symbols */
  int convertReloc = 0;   /* -D: symbol-relative records become section-relative */
  struct list retain;     /* -k names */
  struct list remove;     /* -r names */
  std::string output = "strip.out";
};

/* Runs symtrim; returns the exit status. */
int stripMain(int argc, char **argv);

/* Points symbol-relative records at their definitions and marks the
** symbols they use (SYM_REFERRED); notes records against absolutes. */
void markReferredSymbols(coff *obj);
/* Drops every relocation record. */
void clearReloc(coff *obj);
/* With -l, marks every function that opens line-number records, so that
** the records can still name it. */
void markLineFunctions(coff *obj);

/* Replaces the object's symbol table by the kept symbols.  The old table
** moves to *old (its slots keep their addresses: relocation and line
** records still point there, and each kept old symbol's `def` points at its
** copy).  Returns the string-table size of the kept names. */
int32_t symtabReplace(coff *obj, const stripOptions &o, std::vector<symbol> *old);

/* Turns symbol-relative records into section-relative ones (-D).  Records
** against absolute symbols are dropped; records against symbols without a
** section (undefined, common, debugging) stay symbol-relative after a
** warning. */
void convertReloc(coff *obj);

/* Before anything changes: an executable with two sections of one name
** is refused (the link would merge them and move the second).  False
** after a message. */
bool checkInput(const coff *obj, const char *input);

/* After the table is replaced: two kept external definitions of one name
** are refused.  False after a message. */
bool checkKeptDefinitions(const coff *obj, const char *input);

/* After the table is replaced: every record that the output keeps must
** name a written symbol.  False after a message naming the first that
** does not (for instance a -r of a symbol a relocation uses).  With -l,
** every record that opens a function must name a function or file entry
** that is written; the message names the record. */
bool checkKeptReferences(const coff *obj, const stripOptions &o);

/* Writes the object to `out`; false after a message. */
bool objEmit(coff *obj, const stripOptions &o, std::vector<uint8_t> *out);

#endif
