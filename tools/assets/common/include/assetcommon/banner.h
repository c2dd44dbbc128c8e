/*
** The three-line banner every asset tool prints first, and the rule line
** it ends with (the container tools reuse the rule between sections).
*/
#ifndef ASSETCOMMON_BANNER_H
#define ASSETCOMMON_BANNER_H

/* Settings: the rights notices and the contact of the first two lines. */
extern const char *const kAssetRightsNotice;
extern const char *const kAssetReservedNotice;
extern const char *const kAssetContact;

/* Prints to stdout:
**   " <program> v<version> (<date>) <rights notice>\n"
**   " <reserved notice> <contact>\n"
**   79 '-' characters and "\n". */
void asset_print_banner(const char *program, const char *version, const char *date);

/* 79 '-' characters and "\n" on stdout. */
void asset_print_rule(void);

#endif
