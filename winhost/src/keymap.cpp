/*
** The PC keyboard as the target's controller: arrows and Delete as
** key-downs, the rest as typed characters (so the letter keys work on any
** keyboard layout that makes those letters).
*/
#include "winhost/screen.h"

// Event ids handed to the runtime as HostEvent ids; for EV_DIRECTION, param0 carries the DIR_ bits
// below.
enum : uint32_t {
  EV_DIRECTION = 0x80001,
  EV_SELECT = 0x80002,
  EV_BACKSPACE = 0x80003,
  EV_DELETE = 0x80004,
  EV_DIGIT = 0x80006,
  EV_S_KEY = 0x80011,
};

// Direction bits combine, so a diagonal key sets two of them: 'u' gives DIR_UP | DIR_LEFT = 5.
enum : uint32_t { DIR_UP = 1, DIR_DOWN = 2, DIR_LEFT = 4, DIR_RIGHT = 8 };

struct CharKey {
  char c;
  uint32_t id;
  uint32_t param0;
};

// Searched by character code in order. Both cases of each letter are listed because characters
// arrive as typed. Entries 8 and 13 are the Backspace and Enter characters.
static const CharKey kChars[] = {
    {8, EV_BACKSPACE, 0},
    {13, EV_SELECT, 0},
    {'K', EV_SELECT, 0},
    {'k', EV_SELECT, 0},
    {'I', EV_DIRECTION, DIR_UP},
    {'i', EV_DIRECTION, DIR_UP},
    {'J', EV_DIRECTION, DIR_LEFT},
    {'j', EV_DIRECTION, DIR_LEFT},
    {'L', EV_DIRECTION, DIR_RIGHT},
    {'l', EV_DIRECTION, DIR_RIGHT},
    {',', EV_DIRECTION, DIR_DOWN},
    {'<', EV_DIRECTION, DIR_DOWN},
    {'U', EV_DIRECTION, DIR_UP | DIR_LEFT},
    {'u', EV_DIRECTION, DIR_UP | DIR_LEFT},
    {'O', EV_DIRECTION, DIR_UP | DIR_RIGHT},
    {'o', EV_DIRECTION, DIR_UP | DIR_RIGHT},
    {'M', EV_DIRECTION, DIR_DOWN | DIR_LEFT},
    {'m', EV_DIRECTION, DIR_DOWN | DIR_LEFT},
    {'.', EV_DIRECTION, DIR_DOWN | DIR_RIGHT},
    {'>', EV_DIRECTION, DIR_DOWN | DIR_RIGHT},
    {'S', EV_S_KEY, 0},
    {'s', EV_S_KEY, 0},
};

// param0 is cleared first, so every mapped key without a parameter answers 0.
bool ScreenMapKey(bool keydown, uint32_t code, uint32_t *id, uint32_t *param0) {
  *param0 = 0;
  if (keydown) {
    switch ((wnd::Key)code) {
      case wnd::Key::Left: *id = EV_DIRECTION; *param0 = DIR_LEFT; return true;
      case wnd::Key::Up: *id = EV_DIRECTION; *param0 = DIR_UP; return true;
      case wnd::Key::Right: *id = EV_DIRECTION; *param0 = DIR_RIGHT; return true;
      case wnd::Key::Down: *id = EV_DIRECTION; *param0 = DIR_DOWN; return true;
      case wnd::Key::Delete: *id = EV_DELETE; return true;
    }
    // Any other key-down makes no event.
    return false;
  }
  // Digits need no table: '7' gives EV_DIGIT with param0 0x80000007, the top bit set plus the
  // digit's value.
  if (code >= '0' && code <= '9') {
    *id = EV_DIGIT;
    *param0 = 0x80000000u | (code - '0');
    return true;
  }
  for (const CharKey &k : kChars) {
    // The first match wins; no character appears twice in the table.
    if ((uint32_t)(unsigned char)k.c == code) {
      *id = k.id;
      *param0 = k.param0;
      return true;
    }
  }
  return false;
}
