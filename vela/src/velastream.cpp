/*
** Streams and the two ways of writing a value: printing (the form that
** reads back, Strings quoted) and displaying (Strings as their bytes).
*/
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/regularfile.h"
#include "vela.h"
#include "velaint.h"

/* ---- null stream ------------------------------------------------------- */

static int NullClose(VelaStream *) { return 0; }
static int NullGetc(VelaStream *) { return -1; }
static int NullPutc(int c, VelaStream *) { return c; }
static const VelaStreamOps nullOps = {NullClose, NullGetc, NullPutc};
VelaStream VelaNullStream = {&nullOps};

/* ---- string read stream ------------------------------------------------ */

static int StringClose(VelaStream *s) {
  VelaStringStream *ss = (VelaStringStream *)s;
  if (ss->copy) {
    free(ss->copy);
    free(ss);
  }
  return 0;
}

static int StringGetc(VelaStream *s) {
  VelaStringStream *ss = (VelaStringStream *)s;
  if (ss->left < 1) return -1;
  ss->left--;
  return *ss->pos++;
}

static int NoPutc(int, VelaStream *) { return -1; }
static const VelaStreamOps stringOps = {StringClose, StringGetc, NoPutc};

void VelaInitStringStream(VelaStringStream *s, const void *bytes, int32_t length) {
  s->ops = &stringOps;
  s->copy = nullptr;
  s->pos = (const uint8_t *)bytes;
  s->left = length;
}

VelaStream *VelaMakeStringStream(const void *bytes, int32_t length) {
  if (length < 0) return nullptr;
  VelaStringStream *s = (VelaStringStream *)malloc(sizeof *s);
  /* One spare byte so that an empty text still owns a copy. */
  uint8_t *copy = (uint8_t *)malloc((size_t)length + 1);
  if (!s || !copy) {
    free(s);
    free(copy);
    return nullptr;
  }
  if (length) memcpy(copy, bytes, (size_t)length);
  VelaInitStringStream(s, copy, length);
  s->copy = copy;
  return s;
}

/* ---- buffer write stream ----------------------------------------------- */

static int BufferPutc(int c, VelaStream *s) {
  VelaBufferStream *bs = (VelaBufferStream *)s;
  if (bs->pos >= bs->end) return -1;
  *bs->pos++ = (uint8_t)c;
  bs->count++;
  return c;
}
static const VelaStreamOps bufferOps = {NullClose, NullGetc, BufferPutc};

void VelaInitBufferStream(VelaBufferStream *s, void *buffer, int32_t size) {
  s->ops = &bufferOps;
  s->start = s->pos = (uint8_t *)buffer;
  s->end = s->start + (size > 0 ? size : 0);
  s->count = 0;
}

/* ---- forwarding stream ------------------------------------------------- */

static int ForwardClose(VelaStream *s) {
  free(s);
  return 0;
}
static int ForwardGetc(VelaStream *s) {
  VelaStream *t = *((VelaForwardingStream *)s)->target;
  return t->ops->getc(t);
}
static int ForwardPutc(int c, VelaStream *s) {
  VelaStream *t = *((VelaForwardingStream *)s)->target;
  return t->ops->putc(c, t);
}
static const VelaStreamOps forwardOps = {ForwardClose, ForwardGetc, ForwardPutc};

VelaStream *VelaMakeForwardingStream(VelaStream **target) {
  VelaForwardingStream *s = (VelaForwardingStream *)malloc(sizeof *s);
  if (!s) return nullptr;
  s->ops = &forwardOps;
  s->target = target;
  return s;
}

/* ---- file stream ------------------------------------------------------- */

static int FileClose(VelaStream *s) {
  VelaFileStream *fs = (VelaFileStream *)s;
  int r = fclose(fs->file);
  free(fs);
  return r == 0 ? 0 : -1;
}
/* fgetc's EOF is the end or a failed read: ferror tells which.  A failed
** read is kept and ends the stream, so a reader that goes on after it
** meets the same end and no bytes from beyond the gap.  A read that a
** signal interrupted (EINTR, a handler without SA_RESTART) failed nothing:
** it is made again.  A stream opened only for writing has nothing to
** read: -1, as at its end. */
static int FileGetc(VelaStream *s) {
  VelaFileStream *fs = (VelaFileStream *)s;
  if (fs->readError || !fs->reads) return -1;
  for (;;) {
    /* The error flag may stand from a write that failed ("+" modes) or
    ** an interrupted read: only this read's failure counts. */
    if (ferror_unlocked(fs->file)) clearerr_unlocked(fs->file);
    errno = 0;
    int c = fgetc(fs->file);
    if (c != EOF) return c;
    if (!ferror(fs->file)) return -1;
    if (errno != EINTR) break;
  }
  fs->readError = errno ? errno : EIO;
  return -1;
}
static int FilePutc(int c, VelaStream *s) {
  int r = fputc(c, ((VelaFileStream *)s)->file);
  return r == EOF ? -1 : (c & 0xFF);
}
static const VelaStreamOps fileOps = {FileClose, FileGetc, FilePutc};

/* A stream over an open file, which it owns, opened by that name with
** that mode; null (the file closed) when the record cannot be made.  The
** name is kept after the record, in the same block. */
static VelaStream *FileStreamOver(FILE *f, const char *name, const char *mode) {
  if (!f) return nullptr;
  size_t n = strlen(name);
  VelaFileStream *s = (VelaFileStream *)malloc(sizeof *s + n + 1);
  if (!s) {
    fclose(f);
    return nullptr;
  }
  s->ops = &fileOps;
  s->file = f;
  s->readError = 0;
  s->reads = mode[0] == 'r' || strchr(mode, '+');
  s->name = (char *)memcpy((char *)(s + 1), name, n + 1);
  return s;
}

/* The file stream a stream reads from now: itself, or a forwarding
** stream's current target; null for any other kind. */
static VelaFileStream *ReadingFile(VelaStream *s) {
  if (s->ops == &forwardOps) s = *((VelaForwardingStream *)s)->target;
  return s && s->ops == &fileOps ? (VelaFileStream *)s : nullptr;
}

int VelaStreamReadError(VelaStream *s) {
  VelaFileStream *fs = ReadingFile(s);
  return fs ? fs->readError : 0;
}

void VelaStreamReadErrorText(VelaStream *s, char *buf, size_t size) {
  VelaFileStream *fs = ReadingFile(s);
  const char *why = rf_ErrorText(fs ? fs->readError : EIO);
  if (fs)
    snprintf(buf, size, "%s: %s", fs->name, why);
  else
    snprintf(buf, size, "%s", why);
}

void VelaRaiseReadError(VelaInterpreter *in, VelaStream *s) {
  char text[4096 + 256]; /* a name of any length the system opens */
  VelaStreamReadErrorText(s, text, sizeof text);
  VelaRaiseText(in, VELA_ERR_READING_FILE, text);
}

VelaStream *VelaOpenFileStream(const char *name, const char *mode) {
  return FileStreamOver(fopen(name, mode), name, mode);
}

/* What a script reads (Load, LoadObjectFile, a File) is the script's own
** business, not one of the run's inputs: the interpreter is a session in
** which a script may read a file and later write it (compile, load, edit,
** compile again over the object file it loaded).  So these opens are not
** entered among the run's inputs; CompileFile refuses its own source as its
** object file itself. */
VelaStream *VelaOpenRegularFileStream(const char *name) {
  return FileStreamOver(rf_fdopen(rf_open_unentered(name, O_RDONLY), "rb"), name, "rb");
}

VelaStream *VelaOpenInputFileStream(const char *name) { return FileStreamOver(rf_fopen(name), name, "rb"); }

/* The open(2) flags of a valid fopen mode: "r", "w" or "a", then "+" and
** "b" in either order. */
static int ModeFlags(const char *mode) {
  int access = strchr(mode, '+') ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
  if (mode[0] == 'w') return access | O_CREAT | O_TRUNC;
  if (mode[0] == 'a') return access | O_CREAT | O_APPEND;
  return access;
}

/* A mode that reads takes a regular file only: a FIFO or a device could be
** read for ever.  Writing alone may go to a FIFO that has a reader, or to
** a device, but never waits for either. */
VelaStream *VelaOpenScriptFileStream(const char *name, const char *mode) {
  int flags = ModeFlags(mode);
  int fd = (flags & O_ACCMODE) == O_WRONLY ? rf_open_nowait(name, flags) : rf_open_unentered(name, flags);
  return FileStreamOver(rf_fdopen(fd, mode), name, mode);
}

/* ---- writing text ------------------------------------------------------ */

int VelaStreamPutString(const char *text, VelaStream *s) {
  for (; *text; text++)
    if (s->ops->putc((unsigned char)*text, s) == -1) return -1;
  return 0;
}

int VelaStreamPutBytes(const void *bytes, size_t n, VelaStream *s) {
  const uint8_t *p = (const uint8_t *)bytes;
  for (size_t i = 0; i < n; i++)
    if (s->ops->putc(p[i], s) == -1) return -1;
  return 0;
}

int VelaStreamPrintf(VelaStream *s, const char *fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return VelaStreamPutString(buf, s);
}

/* ---- printing values --------------------------------------------------- */

void VelaDefaultPrint(VelaInterpreter *, VelaValue v, VelaStream *s) {
  VelaStreamPrintf(s, "<%s-%08" PRIxPTR ">", VelaTypeOf(v)->name, (uintptr_t)v);
}

/* Vectors print element by element; the depth bound turns a Vector that
** holds itself into "Stack overflow" instead of a native stack overflow. */
static void PrintVector(VelaInterpreter *in, VelaValue v, VelaStream *s) {
  if (VelaStreamPutString("[", s) == -1) return;
  if (in->printDepth >= VELA_PRINT_DEPTH) VelaStackOverflow(in);
  VelaCheckStack(in, 1);
  in->printDepth++;
  for (uint32_t i = 0; i < VelaVectorSize(v); i++) {
    VelaPushUnchecked(in, v);
    VelaPrint(in, VelaVectorRef(v, i), s);
    v = VelaPop(in);
    if (i + 1 < VelaVectorSize(v)) VelaStreamPutString(",", s);
  }
  in->printDepth--;
  VelaStreamPutString("]", s);
}

void VelaPrint(VelaInterpreter *in, VelaValue v, VelaStream *s) {
  if (VelaIsA(v, &VelaVectorDispatch))
    PrintVector(in, v, s);
  else
    VelaTypeOf(v)->print(in, v, s);
}

void VelaDisplay(VelaInterpreter *in, VelaValue v, VelaStream *s) {
  if (VelaIsString(v))
    VelaStreamPutBytes(VelaStringBytes(v), VelaStringLength(v), s);
  else
    VelaPrint(in, v, s);
}

const char *VelaTypeName(VelaValue v) {
  VelaDispatch *t = VelaTypeOf(v);
  if (t == &VelaMovedVectorDispatch) return VelaVectorDispatch.name;
  return t->name;
}
