/*
** Identity values of the host: class identifiers (two words), super
** class identifiers and the plug-in interface version.  Host words are
** 32-bit unsigned.
*/
#ifndef EXPORTHOST_IDS_H
#define EXPORTHOST_IDS_H

#include <cstddef>
#include <cstdint>

namespace exporthost {

using HostWord = uint32_t;
using SuperClassId = uint32_t;
/* Scene time; everything the exporter reads is at time 0. */
using TimeValue = int32_t;

struct ClassId {
  HostWord a = 0, b = 0;
  constexpr ClassId() = default;
  constexpr ClassId(HostWord pa, HostWord pb) : a(pa), b(pb) {}
};
constexpr bool operator==(const ClassId &x, const ClassId &y) { return x.a == y.a && x.b == y.b; }
constexpr bool operator!=(const ClassId &x, const ClassId &y) { return !(x == y); }

/* Super classes. */
constexpr SuperClassId kGeomObjectSuperClass = 0x10;
constexpr SuperClassId kShapeSuperClass = 0x40;
constexpr SuperClassId kHelperSuperClass = 0x50;
constexpr SuperClassId kSceneExportSuperClass = 0xA20;

/* Classes. */
constexpr ClassId kTriObjectClassId(9, 0);
constexpr ClassId kTargetClassId(0x1020, 0);
constexpr ClassId kStdMaterialClassId(2, 0);
constexpr ClassId kMultiMaterialClassId(0x200, 0);
constexpr ClassId kBitmapTexClassId(0x240, 0);
constexpr ClassId kCheckerTexClassId(0x200, 0);

/* Version of the plug-in interface a plug-in reports. */
constexpr HostWord kPluginInterfaceVersion = 0x09C40500;

}  // namespace exporthost

#endif
