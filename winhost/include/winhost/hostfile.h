/*
** The thin platform layer the page runtime calls instead of the C
** library: binary file reading and the millisecond clock.
**
** Names come from pages written on Windows: HostFileOpen first tries the
** name as given, then reads backslashes as '/' and matches each path
** component without regard to ASCII letter case.
*/
#ifndef WINHOST_HOSTFILE_H
#define WINHOST_HOSTFILE_H

#include <cstdint>
#include <functional>

struct HostFile;

/* Opens a regular file for binary reading; null when it cannot. */
HostFile *HostFileOpen(const char *name);
/* Reads up to count bytes; answers how many were read (0 at the end, on
** error, or for a null file). */
uint32_t HostFileRead(HostFile *f, void *buffer, uint32_t count);
void HostFileClose(HostFile *f);
/* Current position, or -1 when unknown or beyond 32 bits. */
int32_t HostFileTell(HostFile *f);
/* Size in bytes, or -1 when unknown or beyond 32 bits; the position is
** unchanged. */
int32_t HostFileSize(HostFile *f);

/* Milliseconds since the program started, from a monotonic wall clock
** (unsigned, wrapping after 49 days) or from the injected clock. */
uint32_t HostTimeMs();
/* Injects a clock; an empty function restores the wall clock. */
void HostSetClock(std::function<uint32_t()> clock);

/* Called once by the runtime's start-up; the previewer needs nothing. */
void HostInitHook();

#endif
