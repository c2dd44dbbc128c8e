/* Random graphs of Objects, Vectors, Strings and numbers built in the heap
** beside a native model of the same graph; after collections the heap must
** still match the model.  The seed is printed on failure (KIT_SEED). */
#include <map>

#include "testsupport/testsupport.h"
#include "velatest.h"

namespace torture_test {

namespace {

/* A model node: what one root slot should hold. */
struct Node {
  enum Kind { Int, Str, Obj, Vec } kind;
  int32_t i = 0;
  std::string s;
  std::map<std::string, int> props;  // property name -> index of the node it holds
  std::vector<int> elems;            // node indexes
};

class Torture : public VelaTest {
 protected:
  /* roots: a Vector whose element k holds node k. */
  void SetUp() override {
    VelaTest::SetUp();
    ASSERT_TRUE(VelaProtectPointer(in, &roots));
    roots = VelaMakeVector(in, 0);
  }
  VelaValue Root(int k) { return VelaVectorRef(roots, (uint32_t)k); }
  void AddRoot(VelaValue v) {
    VelaPush(in, v);
    uint32_t n = VelaVectorSize(roots);
    roots = VelaResizeVector(in, roots, n + 1);
    VelaVectorSet(roots, n, VelaPop(in));
  }

  bool Check(int k, const std::vector<Node> &model) {
    const Node &n = model[k];
    VelaValue v = Root(k);
    switch (n.kind) {
      case Node::Int:
        return VelaIsInteger(v) && VelaIntegerValue(v) == n.i;
      case Node::Str:
        return VelaIsString(v) && Str(v) == n.s;
      case Node::Obj: {
        if (!VelaIsExactly(v, &VelaObjectDispatch) || VelaAsObject(v)->count != n.props.size()) return false;
        for (auto &[name, target] : n.props) {
          VelaValue r = 0;
          if (!VelaObjectGetProperty(in, v, VelaInternCString(in, name.c_str()), &r)) return false;
          if (r != Root(target)) return false;
        }
        return true;
      }
      case Node::Vec: {
        if (!VelaIsA(v, &VelaVectorDispatch) || VelaVectorSize(v) != n.elems.size()) return false;
        for (size_t e = 0; e < n.elems.size(); e++)
          if (VelaVectorRef(v, (uint32_t)e) != Root(n.elems[e])) return false;
        return true;
      }
    }
    return false;
  }

  static VelaValue roots;
};
VelaValue Torture::roots;

TEST_F(Torture, RandomGraphsSurviveCollections) {
  ts::Random rnd(20261214);
  std::vector<Node> model;
  int rounds = StressMode(in) ? 300 : 3000;
  for (int step = 0; step < rounds; step++) {
    int what = (int)rnd.Range(0, 9);
    if (model.empty() || what <= 3) {
      Node n;
      n.kind = (Node::Kind)rnd.Range(0, 3);
      if (n.kind == Node::Int) {
        n.i = rnd.I32();
        AddRoot(VelaMakeInteger(in, n.i));
      } else if (n.kind == Node::Str) {
        n.s = std::string((size_t)rnd.Range(0, 40), (char)rnd.Range('a', 'z'));
        AddRoot(VelaMakeString(in, n.s.data(), n.s.size()));
      } else if (n.kind == Node::Obj) {
        AddRoot(VelaNewObject(in, in->nil));
      } else {
        AddRoot(VelaMakeVector(in, 0));
      }
      model.push_back(n);
    } else if (what <= 6) {
      /* Link a random object to a random node under a random name. */
      int k = (int)rnd.Range(0, (int64_t)model.size() - 1);
      int t = (int)rnd.Range(0, (int64_t)model.size() - 1);
      if (model[k].kind == Node::Obj) {
        std::string name = "p" + std::to_string(rnd.Range(0, 30));
        VelaValue key = VelaInternCString(in, name.c_str());
        VelaObjectSetProperty(in, Root(k), key, Root(t));
        model[k].props[name] = t;
      } else if (model[k].kind == Node::Vec) {
        VelaValue v = Root(k);
        uint32_t n = VelaVectorSize(v);
        VelaResizeVector(in, v, n + 1);
        VelaVectorSet(Root(k), n, Root(t));
        model[k].elems.push_back(t);
      }
    } else if (what == 7) {
      /* Shrink a vector. */
      int k = (int)rnd.Range(0, (int64_t)model.size() - 1);
      if (model[k].kind == Node::Vec && !model[k].elems.empty()) {
        model[k].elems.pop_back();
        VelaResizeVector(in, Root(k), (uint32_t)model[k].elems.size());
      }
    } else if (what == 8) {
      /* Garbage that nothing keeps. */
      for (int g = 0; g < 20; g++) VelaMakeString(in, nullptr, (size_t)rnd.Range(0, 200));
    } else {
      VelaCollectGarbage(in);
      for (size_t k = 0; k < model.size(); k++) ASSERT_TRUE(Check((int)k, model)) << "node " << k << " step " << step;
    }
  }
  VelaCollectGarbage(in);
  for (size_t k = 0; k < model.size(); k++) ASSERT_TRUE(Check((int)k, model)) << "node " << k;
}

}  // namespace

}  // namespace torture_test
