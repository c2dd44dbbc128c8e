/*
** Vela streams: every byte of the language's input and output goes through
** one small record whose first word points to three operations.  The kinds
** provided here: the null stream, read streams over bytes, write streams
** into a caller's buffer, forwarding streams (used by stdin/stdout/stderr so
** that they follow the host's later choice of streams) and file streams.
*/
#ifndef VELA_VELASTREAM_H
#define VELA_VELASTREAM_H

#include <cstdint>
#include <cstdio>

struct VelaStream;

struct VelaStreamOps {
  int (*close)(VelaStream *s);          /* 0 */
  int (*getc)(VelaStream *s);           /* next byte 0..255, or -1 */
  int (*putc)(int c, VelaStream *s);    /* the character, or -1 */
};

struct VelaStream { const VelaStreamOps *ops; };

struct VelaStringStream : VelaStream {
  uint8_t *copy;          /* private copy to release on close, or null */
  const uint8_t *pos;
  int32_t left;
};

struct VelaBufferStream : VelaStream {
  uint8_t *start, *pos, *end;
  int32_t count;          /* bytes written; nothing is terminated */
};

struct VelaForwardingStream : VelaStream { VelaStream **target; };

/* A file stream keeps its name and what went wrong while reading: a read
** that fails ends the stream as its end would (getc gives -1 from then
** on), and readError tells the two apart. */
struct VelaFileStream : VelaStream {
  FILE *file;
  int readError;    /* errno of the read that failed; 0 while none has */
  bool reads;       /* opened with a mode that reads */
  const char *name; /* as opened, kept with the record */
};

extern VelaStream VelaNullStream;

inline int VelaStreamClose(VelaStream *s) { return s->ops->close(s); }
inline int VelaStreamGetc(VelaStream *s) { return s->ops->getc(s); }
inline int VelaStreamPutc(int c, VelaStream *s) { return s->ops->putc(c, s); }

void VelaInitStringStream(VelaStringStream *s, const void *bytes, int32_t length);
VelaStream *VelaMakeStringStream(const void *bytes, int32_t length);
void VelaInitBufferStream(VelaBufferStream *s, void *buffer, int32_t size);
VelaStream *VelaMakeForwardingStream(VelaStream **target);
VelaStream *VelaOpenFileStream(const char *name, const char *mode);
/* For reading a file a script names (Load, CompileFile, LoadObjectFile):
** only a regular file opens, without waiting; a FIFO, a device or a
** folder gives null as a missing file does. */
VelaStream *VelaOpenRegularFileStream(const char *name);
/* As above, for a file the host itself names as one of the run's inputs
** (vela_run's command line): it is entered among them (platform/inputs.h),
** so the run's outputs never replace it. */
VelaStream *VelaOpenInputFileStream(const char *name);
/* For a file a script's File names, with a valid fopen mode: a mode that
** reads ("r", or any with "+") opens only a regular file, as above; "w"
** and "a" open without waiting, so a FIFO that nobody reads gives null at
** once.  Null, as for a missing file, when it cannot be opened. */
VelaStream *VelaOpenScriptFileStream(const char *name, const char *mode);

/* The system's error number of the read that failed on this stream (a
** file stream, or the stream a forwarding stream reaches now), else 0.
** getc gives -1 both at the end and after a read that failed: a reader
** that meets -1 asks this before taking it for the end, since what came
** before a read error is not the whole of the input. */
int VelaStreamReadError(VelaStream *s);
/* "NAME: REASON" for a stream whose read failed (the reason alone when
** the stream has no name), into buf of size bytes. */
void VelaStreamReadErrorText(VelaStream *s, char *buf, size_t size);

/* 0, or -1 when a putc fails (writing stops at that character). */
int VelaStreamPutString(const char *text, VelaStream *s);
int VelaStreamPutBytes(const void *bytes, size_t n, VelaStream *s);
/* printf-style text (at most 1023 characters) written to a stream. */
int VelaStreamPrintf(VelaStream *s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

#endif
