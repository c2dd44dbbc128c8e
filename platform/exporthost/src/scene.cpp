/*
** Scene objects, texture maps, materials and nodes.
*/
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "exporthost/scene.h"

namespace exporthost {

/* ---- objects ---------------------------------------------------------- */

Object::~Object() = default;

// Only valid for objects created with new.
void Object::DeleteThis() { delete this; }

TriObject::~TriObject() = default;

// Conversion to a triangle object returns this very object, not a copy.
Object *TriObject::ConvertToType(TimeValue, ClassId cls) { return cls == kTriObjectClassId ? this : nullptr; }

namespace {

/* A triangle object made by a conversion: tells its maker when deleted. */
class ConvertedTriObject : public TriObject {
 public:
  // The counter is shared with the GenericObject that made this object: it goes up here and down
  // in the destructor, so it holds the number of conversions still alive. The shared_ptr keeps the
  // counter valid even if the maker is destroyed first.
  ConvertedTriObject(Mesh m, std::shared_ptr<int32_t> live) : TriObject(std::move(m)), live_(std::move(live)) {
    ++*live_;
  }
  ~ConvertedTriObject() override { --*live_; }

 private:
  std::shared_ptr<int32_t> live_;
};

}  // namespace

GenericObject::GenericObject(SuperClassId super, ClassId cls)
    : super_(super), cls_(cls), live_(std::make_shared<int32_t>(0)) {}

GenericObject::~GenericObject() = default;

bool GenericObject::CanConvertToType(ClassId cls) const { return convertible_ && cls == kTriObjectClassId; }

// Each successful call hands back a new heap object holding a copy of mesh_. conversions_ counts
// only these successful calls.
Object *GenericObject::ConvertToType(TimeValue, ClassId cls) {
  if (!CanConvertToType(cls)) return nullptr;
  conversions_++;
  return new ConvertedTriObject(mesh_, live_);
}

// Conversion stays refused until this is called; after it, only a triangle-object class id is
// accepted.
void GenericObject::SetConversionMesh(Mesh m) {
  mesh_ = std::move(m);
  convertible_ = true;
}

/* ---- texture maps and materials --------------------------------------- */

Texmap::~Texmap() = default;
BitmapTex::~BitmapTex() = default;
Material::~Material() = default;

// Indexes outside [0, NumSubMtls()) give null.
Material *Material::GetSubMtl(int32_t i) const {
  return i >= 0 && i < NumSubMtls() ? subMaterials[i] : nullptr;
}

Texmap *Material::GetSubTexmap(int32_t slot) const {
  auto it = subTexmaps.find(slot);
  return it == subTexmaps.end() ? nullptr : it->second;
}

/* ---- nodes ------------------------------------------------------------ */

Node::Node(std::string name) : name_(std::move(name)) {}

Node::~Node() = default;

Node *Node::GetChildNode(int32_t i) const {
  return i >= 0 && i < NumberOfChildren() ? children_[i].get() : nullptr;
}

// Sets the child's parent back-pointer before taking ownership. child must not be null.
Node *Node::AddChild(std::unique_ptr<Node> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return children_.back().get();
}

// The text must be a base-10 int32, optionally followed by spaces or tabs; "12 " reads as 12,
// while "12x" or "99999999999" fail. On failure value is left untouched.
bool Node::GetUserPropInt(const std::string &key, int32_t &value) const {
  auto it = props_.find(key);
  if (it == props_.end()) return false;
  const char *s = it->second.c_str();
  char *end = nullptr;
  errno = 0;
  long long v = std::strtoll(s, &end, 10);
  if (end == s || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  while (*end == ' ' || *end == '\t') end++;
  if (*end != '\0') return false;
  value = (int32_t)v;
  return true;
}

void Node::SetUserPropInt(const std::string &key, int32_t value) { props_[key] = std::to_string(value); }

void Node::SetUserPropText(const std::string &key, const std::string &text) { props_[key] = text; }

}  // namespace exporthost
