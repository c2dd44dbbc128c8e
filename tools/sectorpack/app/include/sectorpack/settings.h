/*
** The program's settings beyond the document's own: the display font of
** the list view and the export choices.  Every value with its default is
** read here, so an empty profile gives the same defaults everywhere.
**
** The font's weight has a value of its own, "Font-Weight" (default 400):
** keeping it under the character set's key would overwrite the character
** set with the weight.  So has the slant, "Font-Italic" (0 or 1, default
** 0): a chosen italic face stays italic in the next window and the next
** run.
*/
#ifndef SECTORPACK_SETTINGS_H
#define SECTORPACK_SETTINGS_H

#include <cstdint>

#include "mfc/gdi.h"
#include "mfc/profile.h"

namespace sp {

/* The display font of the settings; a height outside -100..100 is 12. */
mfc::LOGFONT ReadDisplayFont(const mfc::Profile &p);
/* Writes the seven font values. */
void WriteDisplayFont(mfc::Profile &p, const mfc::LOGFONT &lf);

/* "Padding", the align flag of added files (default 1). */
int32_t DefaultAlignment(const mfc::Profile &p);

/* Block size index of the dialogs: 512 -> 0, 1024 -> 1, others -> 2. */
int32_t BlockSizeIndex(int32_t bytes);
int32_t BlockSizeBytes(int32_t index);

}  // namespace sp

#endif
