#include "assetcommon/banner.h"

#include <cstdio>

const char *const kAssetRightsNotice = "Copyright (c) TAVO kit developers";
const char *const kAssetReservedNotice = "All rights reserved.";
const char *const kAssetContact = "Contact: tools@tavo-kit.invalid";

void asset_print_banner(const char *program, const char *version, const char *date) {
  printf(" %s v%s (%s) %s\n", program, version, date, kAssetRightsNotice);
  printf(" %s %s\n", kAssetReservedNotice, kAssetContact);
  asset_print_rule();
}

void asset_print_rule(void) {
  /* 79 dashes: the width of a classic console line less one column, so the
  ** line never wraps. */
  static const char rule[] =
      "-------------------------------------------------------------------------------";
  static_assert(sizeof(rule) == 80, "the rule is 79 characters");
  printf("%s\n", rule);
}
