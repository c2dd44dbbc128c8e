/*
** smfflat's command line: smfflat [-StripText|-Karaoke] <input> <output>.
** Exit status 0 after a successful run, 10 after the usage, an argument
** error or any read, format, memory or write error (20 after Ctrl-C comes
** from the interrupt handler).
*/
#ifndef SMFFLAT_SMFFLAT_H
#define SMFFLAT_SMFFLAT_H

constexpr int SMF_EXIT_OK = 0;
constexpr int SMF_EXIT_ERROR = 10;
constexpr int SMF_EXIT_BREAK = 20;

/* The whole run; returns the exit status.  Messages go to stderr, the
** usage to stdout. */
int smfflat_main(int argc, char **argv);

#endif
