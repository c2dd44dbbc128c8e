/* Everything of the host a plug-in uses. */
#ifndef EXPORTHOST_EXPORTHOST_H
#define EXPORTHOST_EXPORTHOST_H

#include "exporthost/bitmap.h"
#include "exporthost/dialog.h"
#include "exporthost/host.h"
#include "exporthost/hostmath.h"
#include "exporthost/ids.h"
#include "exporthost/mesh.h"
#include "exporthost/plugin.h"
#include "exporthost/scene.h"

#endif
