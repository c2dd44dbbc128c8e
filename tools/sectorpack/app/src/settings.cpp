/*
** Settings of the view and the dialogs.
*/
#include "sectorpack/settings.h"

#include "sectorpack/document.h"

namespace sp {

mfc::LOGFONT ReadDisplayFont(const mfc::Profile &p) {
  mfc::LOGFONT lf;
  // substr(0, 31) keeps at most 31 characters: a 40-character face name loses its last 9.
  lf.lfFaceName = p.GetString(kPrefsSection, "Font-Name", "Arial").substr(0, 31);
  lf.lfHeight = p.GetInt(kPrefsSection, "Font-Height", 12);
  // A height outside -100..100 falls back to 12, so a stored 150 reads as 12.
  if (lf.lfHeight < -100 || lf.lfHeight > 100) lf.lfHeight = 12;
  lf.lfWeight = p.GetInt(kPrefsSection, "Font-Weight", 400);
  if (lf.lfWeight < 0 || lf.lfWeight > 1000) lf.lfWeight = 400;
  // Any nonzero stored value reads as italic 1.
  lf.lfItalic = (uint8_t)(p.GetInt(kPrefsSection, "Font-Italic", 0) != 0);
  lf.lfCharSet = (uint8_t)p.GetInt(kPrefsSection, "Font-CharSet", 0);
  lf.lfPitchAndFamily = (uint8_t)p.GetInt(kPrefsSection, "Font-PitchFamily", 0);
  lf.lfQuality = (uint8_t)p.GetInt(kPrefsSection, "Font-Quality", 2);
  return lf;
}

// Writes the keys ReadDisplayFont reads, so a font read back matches unless its height or weight
// is out of range.
void WriteDisplayFont(mfc::Profile &p, const mfc::LOGFONT &lf) {
  p.WriteString(kPrefsSection, "Font-Name", lf.lfFaceName);
  p.WriteInt(kPrefsSection, "Font-Height", lf.lfHeight);
  p.WriteInt(kPrefsSection, "Font-Weight", lf.lfWeight);
  p.WriteInt(kPrefsSection, "Font-Italic", lf.lfItalic ? 1 : 0);
  p.WriteInt(kPrefsSection, "Font-CharSet", lf.lfCharSet);
  p.WriteInt(kPrefsSection, "Font-PitchFamily", lf.lfPitchAndFamily);
  p.WriteInt(kPrefsSection, "Font-Quality", lf.lfQuality);
}

// With no Padding key, alignment defaults to 1.
int32_t DefaultAlignment(const mfc::Profile &p) { return p.GetInt(kPrefsSection, "Padding", 1); }

// Only 512 and 1024 get their own index; anything else, e.g. 4096, gives 2, which BlockSizeBytes
// turns into 2048.
int32_t BlockSizeIndex(int32_t bytes) { return bytes == 512 ? 0 : bytes == 1024 ? 1 : 2; }

int32_t BlockSizeBytes(int32_t index) { return index == 0 ? 512 : index == 1 ? 1024 : 2048; }

}  // namespace sp
