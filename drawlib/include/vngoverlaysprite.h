/*
** vnGCursorHandler: the overlay sprite (a cursor).  A small image shown
** over a device bitmap at a movable hot spot, with the device pixels it
** covers kept in a save-under so they can be put back.  All pixel work
** goes through BlitSprite with three sprite blitters chosen once per
** image: restore (save-under onto the device), save (device into the
** save-under) and draw (image onto the device).
**
** Shows nest: only the transitions 0 -> 1 and 1 -> 0 of fShowCount touch
** pixels.  Moving, or changing the image of, a shown cursor takes it off
** and puts it on again at once.
**
** A device bitmap of a depth without sprite copies (24 bits, none) makes
** SetImage throw {1, 0} after the old save-under was freed: the three
** blitters are released together with those pixels, so nothing keeps
** pointing at them, and the cursor draws nothing until a later SetImage
** succeeds.
*/
#ifndef VNGOVERLAYSPRITE_H
#define VNGOVERLAYSPRITE_H

#include <cstdint>

#include "vngbitmap.h"
#include "vngcolor.h"
#include "vngrasterdevice.h"

class vnGSpriteBlitter;

class vnGCursorHandler : public vnRefCnt {
 public:
  /* Keeps a copy of the device bitmap's description (pixels shared). */
  explicit vnGCursorHandler(const vnGBitmap *device);
  ~vnGCursorHandler() override;
  vnGCursorHandler(const vnGCursorHandler &) = delete;
  vnGCursorHandler &operator=(const vnGCursorHandler &) = delete;

  /* A nil image only sets the hot spot. */
  void SetImage(const vnGBitmap *image, int32_t hotX, int32_t hotY);
  /* Clamped to the device: 0 .. size - 1 on each axis. */
  void MoveTo(int32_t x, int32_t y);
  void MoveBy(int32_t dx, int32_t dy) { MoveTo(w32_add(fPosition.fX, dx), w32_add(fPosition.fY, dy)); }
  /* nil does nothing. */
  void SetPosition(const vnGIntPoint *point) {
    if (point) MoveTo(point->fX, point->fY);
  }
  void GetPosition(vnGIntPoint *dst) const { *dst = fPosition; }
  void Show();
  void Hide();
  bool IsShown() const { return fShowCount > 0; }
  /* (x - hot x, y - hot y) and the image's size. */
  void GetBounds(vnIntRect *bounds) const;

  /* Put the cursor on / take it off without changing the count. */
  void DrawShow();
  void DrawHide();

  /* Width times 1, 2 or 4 bytes for pixel sizes 8, 16 and 32; other
  ** sizes throw {1, 0} ("throw if true"). */
  static int32_t RowBytesFor(const vnGBitmap *bitmap);

  vnGIntPoint fPosition;
  vnGIntPoint fHotSpot;
  vnGBitmap fCursorImage;
  vnGBitmap fSaveUnder;
  vnGBitmap fDeviceBitmap;
  vnGColor fImageColor;
  int32_t fShowCount;
  vnGSpriteBlitter *fRestoreBlitter;
  vnGSpriteBlitter *fSaveBlitter;
  vnGSpriteBlitter *fDrawBlitter;

 private:
  void RebuildBlitters();
  void ReleaseBlitters();
  bool CanDraw() const;
};

#endif
