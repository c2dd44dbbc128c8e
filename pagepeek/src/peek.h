/*
** pagepeek's parts: the page runtime wired into the host's hooks, and the
** headless driver that runs a page with scripted input.
*/
#ifndef WINHOST_APP_PEEK_H
#define WINHOST_APP_PEEK_H

#include <string>

#include "winhost/host.h"

/* The runtime's entry points as host hooks.  With trace set, controller
** events, loads and console lines are also written to standard output, one
** line each, for scripts that drive the windowed program. */
HostRuntime PeekRuntime(bool trace);
/* What File > Load does once the file is chosen: the current directory
** becomes the file's folder and the page is loaded into the top frame by
** its absolute path.  False when the path cannot be made absolute. */
bool PeekLoadAsMenu(const std::string &path);
/* pagepeek --headless PAGE [--steps FILE] [--png OUT] [--log OUT]: the
** arguments after "--headless"; answers the exit status. */
int PeekHeadless(int argc, char **argv);

#endif
