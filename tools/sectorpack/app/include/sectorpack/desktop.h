/*
** The list file type on the Linux desktop, registered at every normal
** start as the program's registry entries are: a desktop entry that opens
** ".LST" files with this program, and a shared MIME type for them, both
** per user under the XDG data folder ($XDG_DATA_HOME, by default
** ~/.local/share):
**
**   applications/<type id>.desktop        Exec="<program>" %f
**   mime/packages/<type id>.xml           *.lst (any case), and the
**                                         list magic at offset 0
**
** The MIME type is "application/x-" and the type id in lower case.  Files
** are rewritten only when their text changes; the desktop and MIME
** databases are then updated with update-desktop-database and
** update-mime-database when those tools are installed.
*/
#ifndef SECTORPACK_DESKTOP_H
#define SECTORPACK_DESKTOP_H

#include <string>
#include <vector>

#include "mfc/winapp.h"

namespace sp {

/* $XDG_DATA_HOME when set and absolute, else $HOME/.local/share. */
std::string XdgDataHome();

/* The MIME type of a document type id. */
std::string MimeTypeOf(const std::string &type_id);

/* Why program cannot stand in a desktop entry's Exec value, or "" when it
** can: a control character other than a line feed, carriage return or
** tab (those are written as escapes), or bytes that are not UTF-8. */
std::string DesktopExecProblem(const std::string &program);

/* The two files' texts for the template's strings and program path. */
std::string DesktopEntryText(const mfc::CDocTemplate &t, const std::string &program);
std::string MimePackageText(const mfc::CDocTemplate &t);

/* Writes both files under data_home and updates the databases; false
** with the reason in *error when program cannot stand in the entry
** (nothing is written then), or a folder cannot be made or a file cannot
** be written. */
bool RegisterDocumentType(const mfc::CDocTemplate &t, const std::string &program,
                          const std::string &data_home, std::string *error);

/* Removes both files from under data_home, adding the path of each one
** that was there to *removed, and updates the databases it changed;
** false with the reason in *error when a file stays or a database could
** not be updated.  Files that are not there are no failure. */
bool UnregisterDocumentType(const mfc::CDocTemplate &t, const std::string &data_home,
                            std::vector<std::string> *removed, std::string *error);

}  // namespace sp

#endif
