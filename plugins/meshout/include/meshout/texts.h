/*
** The plug-in's own texts: the string table entries and the maker's
** texts.  The maker's texts are settings: they start with the values
** below and a host configuration may replace them.
*/
#ifndef MESHOUT_TEXTS_H
#define MESHOUT_TEXTS_H

#include <string>

namespace meshout {

struct MeshoutTexts {
  std::string libDescription = "Tavo TRILOX exporter";           /* string 1 */
  std::string author = "QORVAL";
  std::string copyright = "Copyright QORVAL";
  std::string notice = "(c) QORVAL, all rights reserved";       /* TFN line 3 */
  std::string banner = "TRILOX exporter - QORVAL";              /* options dialog */
  std::string about = "Tavo TRILOX exporter\nQORVAL";           /* about box */
};

/* The settings in force; change them before the host loads classes. */
MeshoutTexts &Texts();

/* Fixed string table entries. */
extern const char *const kClassName;     /* string 3, "velmar" */
extern const char *const kProgressTitle; /* string 5, the progress display's title */

}  // namespace meshout

#endif
