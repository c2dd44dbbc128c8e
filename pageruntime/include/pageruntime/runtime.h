/*
** The page runtime's entry points for the host: start-up once, then one
** tick per loop turn, and controller events.
*/
#ifndef PAGERUNTIME_RUNTIME_H
#define PAGERUNTIME_RUNTIME_H

#include <cstdint>

enum { PEK_SCREEN_WIDTH = 720, PEK_SCREEN_HEIGHT = 480, PEK_ARENA_SIZE = 0x80000 };

/* Opens the 720 x 480 8-bit screen, gives the image cache its arena, runs
** the host's start-up hook, then starts the script host, makes the top
** frame, empties the event lists, registers the widget types and starts
** the glyph pre-cache, stopping at the first that fails (false; the host
** goes on regardless). */
bool PekInit(void *arena, uint32_t arenaSize);
/* One loop turn's work: due timers fire, then queued widgets are drawn. */
void PekTick();

#endif
