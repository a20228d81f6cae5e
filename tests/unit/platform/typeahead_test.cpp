#include <gtest/gtest.h>

#include <deque>

#include "tests/support/testpc.h"

namespace zel {
namespace {

// A terminal-like source: some keys were already typed when EXEC comes.
class TypedAheadSource final : public KeySource {
 public:
  std::deque<KeyPair> typed;
  KeyPair nextKey(const char* waitingFor) override {
    if (typed.empty()) throw KeyScriptExhausted(waitingFor);
    KeyPair key = typed.front();
    typed.pop_front();
    return key;
  }
  std::vector<KeyPair> takeTypedAhead() override {
    std::vector<KeyPair> keys(typed.begin(), typed.end());
    typed.clear();
    return keys;
  }
};

TEST(TypeAhead, KeysTypedBeforeExecGoToTheBiosBufferInOrder) {
  auto machine = Machine::create();
  HeadlessDisplay display;
  TypedAheadSource keys;
  for (int index = 0; index < 20; ++index) keys.typed.push_back({static_cast<uint8_t>('a' + index), 0});
  Pc pc(machine->state(), display, keys);
  pc.storeTypedAhead();
  EXPECT_TRUE(keys.typed.empty());
  ASSERT_EQ(machine->state().typeAheadCount, kTypeAheadKeys) << "a full buffer drops the rest";
  // What a child (here: another Pc on the same machine) reads first.
  test::ListKeySource none;
  Pc child(machine->state(), display, none);
  for (int index = 0; index < kTypeAheadKeys; ++index) EXPECT_EQ(child.nextKey("INT 16h 00h").character, 'a' + index);
  EXPECT_THROW(child.nextKey("INT 16h 00h"), KeyScriptExhausted);
}

}  // namespace
}  // namespace zel
