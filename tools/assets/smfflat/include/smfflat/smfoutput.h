/*
** The output file and the process's exit and interrupt handling.
**
** The output is written to a temporary file beside it and renamed over it
** only once it is complete, so the named file is either untouched or the
** whole new version, even when it is the input and the run fails or is
** interrupted.  The temporary file is the only thing the handlers remove;
** a device or FIFO named as the output is written in place and never
** removed (the kit's output files, outfile/outfile.h).
*/
#ifndef SMFFLAT_SMFOUTPUT_H
#define SMFFLAT_SMFOUTPUT_H

#include <cstdint>
#include <string>

#include "smfflat/smf.h"

/* Installs the interrupt handling (Ctrl-C: "smfflat: *** Break", the
** temporary file removed, status 20; SIGTERM and SIGHUP: the temporary
** file removed, the process ended by the signal) and the exit handler
** (the temporary file removed, if any is left). */
void smf_install_handlers(void);

/* Writes the output file: header, then the track's blocks.  On failure
** *err holds the message and *sysErr the system's error number (0 when
** none); the temporary file is left for smf_output_abandon. */
bool smf_output_save(const std::string &name, uint16_t division, const MidiWriter &w, std::string *err,
                     int *sysErr);

/* Closes and removes a temporary output file still there (or one a failed
** save removed), saying so on the error stream with the output's name.  Does nothing when there is none. */
void smf_output_abandon(void);

#endif
