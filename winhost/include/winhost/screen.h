/*
** The emulated screen: a 32-bit 0x00RRGGBB frame buffer shown in the
** screen window "TAVO Screen", filled from the screen device's pixels at
** depth 8 (palette indexes), 16 (Y:6 Cr:5 Cb:5) or 32 (YCrCb words), and
** the window's keyboard and menu.
*/
#ifndef WINHOST_SCREEN_H
#define WINHOST_SCREEN_H

#include <cstdint>
#include <string>

#include "window/backend.h"

enum { SCREEN_PALETTE_SIZE = 256, MENU_LOAD_PAGE = 1000, MENU_EXIT = 1001 };

/* Creates the screen window and frame buffer; false when the size is not
** usable, memory is short or the screen exists already.  Without a host
** backend only the frame buffer is made. */
bool ScreenInit(int32_t width, int32_t height, int32_t depth);
void ScreenSetDepth(int32_t depth);
/* palette[i] = YcrcbToRgb(words[i]) for i below count (at most 256);
** answers the number of entries set.  Later entries keep their values. */
int32_t ScreenSetPalette(const uint32_t *words, int32_t count);
/* Converts a rectangle of the device's pixels (rows of screen width) into
** the frame buffer and invalidates it; the rectangle is clipped to the
** screen first. */
void ScreenUpdateRect(const void *pixels, int32_t x, int32_t y, int32_t w, int32_t h);
/* Frees the frame buffer and forgets the window (tests start afresh). */
void ScreenShutdown();

/* The frame buffer (null before ScreenInit), its size and the depth. */
const uint32_t *ScreenFrameBuffer();
int32_t ScreenWidth();
int32_t ScreenHeight();
int32_t ScreenDepth();
uint32_t ScreenPaletteEntry(int32_t index);

/* Keyboard table: the event id and param0 for a key-down (keydown true,
** code a wnd::Key) or a character; false for keys the table lacks. */
bool ScreenMapKey(bool keydown, uint32_t code, uint32_t *id, uint32_t *param0);
/* A message for the screen window: keys become controller events, the
** menu commands load a page or quit, closing quits. */
void ScreenHandleMessage(const wnd::Message &m);
/* The open dialog for page files: the chosen path (the current directory
** becomes its folder) or false on cancel. */
bool ChoosePageFile(std::string *path);

#endif
