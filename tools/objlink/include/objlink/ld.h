/*
** The objlink driver and its file search list.
*/
#ifndef OBJLINK_LD_H
#define OBJLINK_LD_H

#include <cstdio>

#include "objlink/list.h"

#define OBJLINK_VERSION "2.9.15"

/* Runs objlink; returns the exit status. */
int ldMain(int argc, char **argv);

void ldBanner(FILE *out);
void ldHelp(void);

void libPathInit(struct list *l);
void libPathAddUser(struct list *l, const char *name);
/* Opens `name` for binary reading through the list; null after the
** not-found message. */
FILE *ldopen(const struct list *l, const char *name);
FILE *libopen(const struct list *l, const char *name);

#endif
