/*
** The scene: nodes, the objects they evaluate to, materials and texture
** maps.  Nodes own their children and their object; materials, texture
** maps and bitmaps are owned by the scene (Host) and only referred to
** by nodes, so several nodes may share them.
*/
#ifndef EXPORTHOST_SCENE_H
#define EXPORTHOST_SCENE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "exporthost/bitmap.h"
#include "exporthost/hostmath.h"
#include "exporthost/ids.h"
#include "exporthost/mesh.h"

namespace exporthost {

/* ---- objects ---------------------------------------------------------- */

class Object {
 public:
  virtual ~Object();
  virtual SuperClassId SuperClassID() const = 0;
  virtual ClassId ClassID() const = 0;
  virtual bool CanConvertToType(ClassId cls) const = 0;
  /* The object in the asked class: this object itself when it already is
  ** one, else a new object the caller deletes with DeleteThis; none when
  ** it cannot convert. */
  virtual Object *ConvertToType(TimeValue t, ClassId cls) = 0;
  /* Deletes an object that a conversion made. */
  virtual void DeleteThis();
};

/* The triangle object: a geometric object holding a mesh. */
class TriObject : public Object {
 public:
  TriObject() = default;
  explicit TriObject(Mesh m) : mesh(std::move(m)) {}
  ~TriObject() override;
  SuperClassId SuperClassID() const override { return kGeomObjectSuperClass; }
  ClassId ClassID() const override { return kTriObjectClassId; }
  bool CanConvertToType(ClassId cls) const override { return cls == kTriObjectClassId; }
  Object *ConvertToType(TimeValue t, ClassId cls) override;
  Mesh &GetMesh() { return mesh; }

  Mesh mesh;
};

/* Any other object: a super class, a class and, when it converts to a
** triangle object, the mesh it gives.  Every conversion makes a new
** triangle object; the counters tell whether the callers deleted them. */
class GenericObject : public Object {
 public:
  GenericObject(SuperClassId super, ClassId cls);
  ~GenericObject() override;
  SuperClassId SuperClassID() const override { return super_; }
  ClassId ClassID() const override { return cls_; }
  bool CanConvertToType(ClassId cls) const override;
  Object *ConvertToType(TimeValue t, ClassId cls) override;

  /* Makes the object convertible to a triangle object with this mesh. */
  void SetConversionMesh(Mesh m);
  int32_t Conversions() const { return conversions_; }
  /* Triangle objects made by conversions and not deleted yet. */
  int32_t LiveConversions() const { return *live_; }

 private:
  SuperClassId super_;
  ClassId cls_;
  bool convertible_ = false;
  Mesh mesh_;
  int32_t conversions_ = 0;
  std::shared_ptr<int32_t> live_;
};

/* What evaluating a node at a time gives. */
struct ObjectState {
  Object *obj = nullptr;
};

/* ---- texture maps ----------------------------------------------------- */

/* Coordinate generator of a texture map. */
class UVGen {
 public:
  float uOffset = 0.0f, vOffset = 0.0f;
  float uTiling = 1.0f, vTiling = 1.0f;
  float wAngle = 0.0f; /* radians, see hostmath.h */
  float GetUOffs(TimeValue) const { return uOffset; }
  float GetVOffs(TimeValue) const { return vOffset; }
  float GetUScl(TimeValue) const { return uTiling; }
  float GetVScl(TimeValue) const { return vTiling; }
  float GetWAng(TimeValue) const { return wAngle; }
};

class Texmap {
 public:
  explicit Texmap(ClassId cls) : cls_(cls) {}
  virtual ~Texmap();
  ClassId ClassID() const { return cls_; }

 private:
  ClassId cls_;
};

/* The bitmap texture (class kBitmapTexClassId). */
class BitmapTex : public Texmap {
 public:
  BitmapTex() : Texmap(kBitmapTexClassId) {}
  ~BitmapTex() override;
  const std::string &GetMapName() const { return mapName; }
  /* None when the host could not load the file. */
  Bitmap *GetBitmap(TimeValue) const { return bitmap; }
  /* None when the map has no generator. */
  UVGen *GetUVGen() const { return uvGen.get(); }

  std::string mapName;
  Bitmap *bitmap = nullptr;
  std::unique_ptr<UVGen> uvGen;
};

/* ---- materials -------------------------------------------------------- */

/* Sub-texture slot of the diffuse map. */
constexpr int32_t kDiffuseMapSlot = 1;

class Material {
 public:
  explicit Material(ClassId cls) : cls_(cls) {}
  virtual ~Material();
  ClassId ClassID() const { return cls_; }
  const std::string &GetName() const { return name; }

  int32_t NumSubMtls() const { return (int32_t)subMaterials.size(); }
  /* None outside 0 to NumSubMtls() - 1 or for an empty slot. */
  Material *GetSubMtl(int32_t i) const;
  /* None for an empty or unknown slot. */
  Texmap *GetSubTexmap(int32_t slot) const;
  void SetSubTexmap(int32_t slot, Texmap *map) { subTexmaps[slot] = map; }
  Color GetDiffuse(TimeValue) const { return diffuse; }
  /* The material maps each face's texture on the face alone. */
  bool GetFaceMap() const { return faceMap; }

  std::string name;
  Color diffuse;
  bool faceMap = false;
  std::vector<Material *> subMaterials;
  std::map<int32_t, Texmap *> subTexmaps;

 private:
  ClassId cls_;
};

/* ---- nodes ------------------------------------------------------------ */

class Node {
 public:
  explicit Node(std::string name = std::string());
  ~Node();
  Node(const Node &) = delete;
  Node &operator=(const Node &) = delete;

  const char *GetName() const { return name_.c_str(); }
  void SetName(std::string name) { name_ = std::move(name); }

  int32_t NumberOfChildren() const { return (int32_t)children_.size(); }
  /* None outside 0 to NumberOfChildren() - 1. */
  Node *GetChildNode(int32_t i) const;
  Node *AddChild(std::unique_ptr<Node> child);
  Node *GetParentNode() const { return parent_; }

  /* Object-to-world transform. */
  Matrix3 GetObjectTM(TimeValue) const { return objectTM_; }
  void SetObjectTM(const Matrix3 &m) { objectTM_ = m; }

  /* The object the node evaluates to (none for a node without one). */
  ObjectState EvalWorldState(TimeValue) const { return ObjectState{object_.get()}; }
  Object *GetObjectRef() const { return object_.get(); }
  void SetObject(std::unique_ptr<Object> obj) { object_ = std::move(obj); }

  Material *GetMtl() const { return mtl_; }
  void SetMtl(Material *m) { mtl_ = m; }

  /* 0x00BBGGRR. */
  HostWord GetWireColor() const { return wireColor_; }
  void SetWireColor(HostWord c) { wireColor_ = c; }

  /* Integer user property by key: false (value untouched) when the node
  ** has none of that name or its text is not a whole number. */
  bool GetUserPropInt(const std::string &key, int32_t &value) const;
  /* Properties are kept as text, key = value, one per key. */
  void SetUserPropInt(const std::string &key, int32_t value);
  void SetUserPropText(const std::string &key, const std::string &text);

 private:
  std::string name_;
  Node *parent_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  Matrix3 objectTM_;
  std::unique_ptr<Object> object_;
  Material *mtl_ = nullptr;
  HostWord wireColor_ = 0;
  std::map<std::string, std::string> props_;
};

}  // namespace exporthost

#endif
