/*
** Host-path mapper.  Documents keep names as their files hold them, which
** are often Windows paths ("C:\TAVO\TAVO.DAT"); every file operation maps
** a stored name to a native path here, at the moment of use:
**
**   - "X:" followed by the rest: the rest, with each backslash turned
**     into '/', is placed under the root folder of drive X (below);
**   - a name starting with '/' is a native path and passes unchanged;
**   - any other name only has its backslashes turned into '/'.
**
** The root of drive X is, in order of precedence: a root set through
** SetDriveRoot, the environment variable KIT_DRIVE_X (X upper case), or
** $HOME/.local/share/tavokit/drive_x (x lower case).
*/
#ifndef MFC_HOSTPATH_H
#define MFC_HOSTPATH_H

#include <string>

namespace mfc {

std::string HostPath(const std::string &stored);

/* A name that stays valid from any current folder: drive names and
** native absolute paths as they are, any other name made absolute
** against the current folder (backslashes turned into '/'). */
std::string AbsoluteName(const std::string &stored);

/* For messages about a file that could not be opened or written: "" when
** the stored name is the native absolute path, else "\n(Linux path:
** <native>)", so that the user sees where on this host the file was
** looked for; a relative name is given there from the working folder. */
std::string HostPathNote(const std::string &stored);

/* The native root folder of a drive letter (either case), without a
** trailing '/' unless it is "/" itself. */
std::string DriveRoot(char letter);

/* Overrides a drive's root for this process; an empty root removes the
** override.  Tests that set one remove it again. */
void SetDriveRoot(char letter, const std::string &root);

}  // namespace mfc

#endif
