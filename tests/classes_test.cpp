// The component model: ownership, names and fields, states, property tables
// and the class registry.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include <aafpack/Classes.h>

namespace aafpack {
namespace {

// Names of destroyed TNodes, in the order their destructors ran. Tests share it and any TNode adds
// to it, so a test that reads it clears it first.
std::vector<std::string> g_destroyed;

class TNode : public TComponent {
 public:
  explicit TNode(TComponent* owner) : TComponent(owner) {}
  // The name is still readable here because the TComponent part is destroyed only after this body
  // has run.
  ~TNode() override { g_destroyed.push_back(Name()); }
  static const TClass& StaticClass() {
    // Built on the first call and kept for the rest of the program. Asking for the base's
    // StaticClass() as an argument makes sure the base table exists before this one extends it.
    static const TClass cls = TClassBuilder<TNode>("TNode", TComponent::StaticClass())
                                  .Property("Count", &TNode::Count, &TNode::SetCount)
                                  .Default(0)
                                  .Property("Text", &TNode::Text, &TNode::SetText);
    return cls;
  }
  const TClass& ClassType() const override { return StaticClass(); }

  std::int32_t Count() const { return count_; }
  void SetCount(std::int32_t v) {
    count_ = v;
    // Counts calls of the setter, so a test can tell a write made through SetCount from one that
    // reached count_ directly.
    ++writes;
  }
  const std::u16string& Text() const { return text_; }
  void SetText(const std::u16string& v) { text_ = v; }
  int writes = 0;

 private:
  std::int32_t count_ = 0;
  std::u16string text_;
};

class TOtherNode : public TComponent {
 public:
  using TComponent::TComponent;
  static const TClass& StaticClass() {
    static const TClass cls = TClassBuilder<TOtherNode>("TOtherNode", TComponent::StaticClass());
    return cls;
  }
  const TClass& ClassType() const override { return StaticClass(); }
};

// An owner with two registered fields of type TNode*. A child named "First" or "Second" is stored
// in the field of that name, and the field's type limits which children may take the name.
class THolder : public TComponent {
 public:
  using TComponent::TComponent;
  static const TClass& StaticClass() {
    static const TClass cls = TClassBuilder<THolder>("THolder", TComponent::StaticClass())
                                  .Field("First", &THolder::First)
                                  .Field("Second", &THolder::Second);
    return cls;
  }
  const TClass& ClassType() const override { return StaticClass(); }
  TNode* First = nullptr;
  TNode* Second = nullptr;
};

TEST(ComponentTest, OwnerDestroysWhatItOwnsLastFirst) {
  g_destroyed.clear();
  {
    // The nodes are never deleted by hand: the owner goes out of scope at the closing brace and
    // destroys them, which fills g_destroyed before the check below.
    TComponent owner(nullptr);
    auto* a = new TNode(&owner);
    auto* b = new TNode(&owner);
    auto* c = new TNode(&owner);
    a->SetName("A"), b->SetName("B"), c->SetName("C");
    ASSERT_EQ(owner.ComponentCount(), 3);
    EXPECT_EQ(a->Owner(), &owner);
    EXPECT_EQ(owner.Components()[1], b);
  }
  EXPECT_EQ(g_destroyed, (std::vector<std::string>{"C", "B", "A"}));
}

TEST(ComponentTest, ComponentDestroyedOnItsOwnLeavesItsOwnersList) {
  g_destroyed.clear();
  THolder owner(nullptr);
  auto* a = new TNode(&owner);
  a->SetName("First");
  auto* b = new TNode(&owner);
  EXPECT_EQ(owner.First, a);
  // The owner has to drop the node from its list here, or it would delete it a second time at the
  // end of the test.
  delete a;
  EXPECT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(owner.Components()[0], b);
  EXPECT_EQ(owner.First, nullptr) << "the field must not dangle";
  EXPECT_EQ(owner.FindComponent("First"), nullptr);
}

TEST(ComponentTest, DesignModeIsTakenOverFromTheOwnerAtConstruction) {
  TComponent designer(nullptr);
  // Must come before the children are created, since they take the state over in their
  // constructor.
  designer.SetDesigning(true);
  TComponent plain(nullptr);
  auto* designed = new TNode(&designer);
  auto* running = new TNode(&plain);
  EXPECT_TRUE(designed->ComponentState().Contains(csDesigning));
  EXPECT_FALSE(running->ComponentState().Contains(csDesigning));
  EXPECT_FALSE(TNode(nullptr).ComponentState().Contains(csDesigning));
}

TEST(ComponentTest, NamesAreIdentifiersUniqueWithinTheOwnerIgnoringCase) {
  TComponent owner(nullptr);
  auto* a = new TNode(&owner);
  auto* b = new TNode(&owner);
  a->SetName("Button1");
  EXPECT_THROW(b->SetName("BUTTON1"), EComponentError);
  EXPECT_THROW(b->SetName("1Button"), EComponentError);
  EXPECT_THROW(b->SetName("Two words"), EComponentError);
  // A refused name changes nothing: after three failed attempts the component is still unnamed.
  EXPECT_EQ(b->Name(), "");
  b->SetName("_b2");
  EXPECT_EQ(owner.FindComponent("_B2"), b);
  // A renamed or removed component gives its name up; a moved one takes it along.
  a->SetName("Renamed");
  EXPECT_EQ(owner.FindComponent("button1"), nullptr);
  EXPECT_EQ(owner.FindComponent("RENAMED"), a);
  // Works only because a gave this name up when it was renamed above.
  b->SetName("Button1");
  EXPECT_EQ(owner.FindComponent("Button1"), b);
  TComponent other(nullptr);
  // Inserting a component that already has an owner moves it, so the first owner no longer finds
  // it.
  other.InsertComponent(*a);
  EXPECT_EQ(owner.FindComponent("Renamed"), nullptr);
  EXPECT_EQ(other.FindComponent("Renamed"), a);
  auto* c = new TNode(&owner);
  c->SetName("Renamed");
  // c now holds the name in this owner, so the move back clashes. The clash must be detected
  // before a leaves its present owner.
  EXPECT_THROW(owner.InsertComponent(*a), EComponentError);
  EXPECT_EQ(a->Owner(), &other) << "refused, it stays with its owner";
  // The empty string is a valid name and means unnamed; the old name is released.
  b->SetName("");
  EXPECT_EQ(owner.FindComponent("Button1"), nullptr);
}

// Many names, renamed and removed in an order that runs the index's probe
// chains across each other: every lookup finds what a plain map finds.
TEST(ComponentTest, ThousandsOfNamesRenamedAndRemovedAreFoundAsAMapFindsThem) {
  TComponent owner(nullptr);
  std::map<std::string, TComponent*> names;  // lower-cased
  std::vector<TNode*> nodes;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  const auto lower = [](std::string s) {
    for (char& c : s)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  for (int i = 0; i < 3000; ++i) {
    nodes.push_back(new TNode(&owner));
    nodes.back()->SetName("Node" + std::to_string(i));
    names[lower(nodes.back()->Name())] = nodes.back();
  }
  // Removes nodes 0, 3, 6 and so on. The map entry goes first, since its key is read from the node
  // about to be deleted.
  for (int i = 0; i < 3000; i += 3) {
    names.erase(lower(nodes[i]->Name()));
    delete nodes[i];
    nodes[i] = nullptr;
  }
  // Renames nodes 1, 4, 7 and so on: node 1 becomes R7 and node 2998 becomes R20986. Nodes 2, 5, 8
  // and so on keep their names.
  for (int i = 1; i < 3000; i += 3) {
    names.erase(lower(nodes[i]->Name()));
    nodes[i]->SetName("R" + std::to_string(i * 7));
    names[lower(nodes[i]->Name())] = nodes[i];
  }
  // Runs to 21000, past the highest new name, so hits and misses are both checked. Node5 is found,
  // Node0 and Node1 are not, and "r7" finds R7 despite its case.
  for (int i = 0; i < 3000 * 7 + 1; ++i)
    for (const std::string& name : {"Node" + std::to_string(i), "r" + std::to_string(i)}) {
      const auto found = names.find(lower(name));
      ASSERT_EQ(owner.FindComponent(name), found == names.end() ? nullptr : found->second) << name;
    }
}

TEST(ComponentTest, NamingSetsTheOwnersFieldAndRenamingMovesIt) {
  THolder owner(nullptr);
  auto* node = new TNode(&owner);
  node->SetName("First");
  EXPECT_EQ(owner.First, node);
  node->SetName("Second");
  EXPECT_EQ(owner.First, nullptr);
  EXPECT_EQ(owner.Second, node);
  auto* other = new TOtherNode(&owner);
  // The field is free again after the rename, so only the type mismatch can cause this refusal.
  EXPECT_THROW(other->SetName("First"), EComponentError) << "a TOtherNode in a TNode field";
  EXPECT_EQ(owner.First, nullptr);
}

TEST(PropertyTableTest, BasesComeFirstInDeclaredOrder) {
  std::vector<std::string> names;
  for (const TPropInfo* p : TNode::StaticClass().PublishedProperties())
    names.push_back(p->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag", "Count", "Text"}));
  const TPropInfo* tag = TNode::StaticClass().FindProperty("tag");
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->Type->Kind, TTypeKind::Integer);
  EXPECT_EQ(std::get<std::int64_t>(*tag->Default), 0);
  EXPECT_EQ(TNode::StaticClass().FindProperty("Missing"), nullptr);
}

TEST(PropertyTableTest, WritingByNameGoesThroughTheWrite) {
  TNode node(nullptr);
  const TPropInfo* count = node.ClassType().FindProperty("Count");
  // Integers travel as std::int64_t whatever the setter takes; SetCount receives a std::int32_t.
  count->Set(node, std::int64_t{42});
  EXPECT_EQ(node.Count(), 42);
  EXPECT_EQ(node.writes, 1);
  EXPECT_EQ(std::get<std::int64_t>(count->Get(node)), 42);
  node.ClassType().FindProperty("Text")->Set(node, std::u16string(u"x"));
  EXPECT_EQ(node.Text(), u"x");
}

TEST(PropertyTableTest, ADesignersPositionIsStoredButNotPublished) {
  TComponent c(nullptr);
  const TPropInfo* left = c.ClassType().FindProperty("Left");
  const TPropInfo* top = c.ClassType().FindProperty("Top");
  ASSERT_TRUE(left && top);
  EXPECT_FALSE(left->Published);
  left->Set(c, std::int64_t{40000});
  // -3 wraps to 65536 - 3 = 65533. 40000 is above 32767, so it would come back negative if the
  // stored number had a sign.
  top->Set(c, std::int64_t{-3});
  // Each a 16-bit number without a sign, as the classic format keeps it.
  EXPECT_EQ(std::get<std::int64_t>(left->Get(c)), 40000);
  EXPECT_EQ(std::get<std::int64_t>(top->Get(c)), 65533);
}

TEST(ClassRegistryTest, CreatesARegisteredClassByName) {
  RegisterClass(TNode::StaticClass());
  const TClass& cls = FindClass("tnode");
  ASSERT_TRUE(cls.IsCreatable());
  TComponent owner(nullptr);
  TComponent* made = cls.Create(&owner);
  EXPECT_EQ(made->ClassName(), "TNode");
  EXPECT_EQ(made->Owner(), &owner);
  // GetClass reports an unknown name with null, while FindClass throws.
  EXPECT_EQ(GetClass("TNoSuchClass"), nullptr);
  EXPECT_THROW(FindClass("TNoSuchClass"), EClassNotFound);
}

TEST(ClassRegistryTest, PublishingANameNoBaseDeclaresFailsWithClassAndName) {
  try {
    // The exception must come from this statement; reaching the next line means the unknown name
    // was accepted.
    const TClass cls = TClassBuilder<TNode>("TBadNode", TComponent::StaticClass()).Publish("Nope");
    ADD_FAILURE() << "Publish of an unknown name went through";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "TBadNode publishes Nope, which no base class of it declares");
  }
}

TEST(StringsTest, TextEndsEveryLineWithCrLfAndSetTextSplitsAnyBreak) {
  TStrings lines;
  int changes = 0;
  lines.OnChange = [&] { ++changes; };
  lines.Add("a");
  lines.Add("");
  EXPECT_EQ(lines.Text(), "a\r\n\r\n");
  // CR LF counts as one break, so no empty line appears between "one" and "two".
  lines.SetText("one\r\ntwo\nthree\rfour");
  EXPECT_EQ(lines.Strings(), (std::vector<std::string>{"one", "two", "three", "four"}));
  // A break at the very end closes the last line and does not start another.
  lines.SetText("x\r\n");
  EXPECT_EQ(lines.Count(), 1);
  lines.Clear();
  EXPECT_EQ(lines.Text(), "");
  // Two Adds, two SetTexts and one Clear: each call notifies once, even a SetText that brings in
  // four lines.
  EXPECT_EQ(changes, 5);
}

}  // namespace
}  // namespace aafpack
