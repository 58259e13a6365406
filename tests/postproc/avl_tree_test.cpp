// The regrouping tree: balance, key chain and the path limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "postproc/avl_tree.h"
#include "support/test_support.h"

namespace {

// Height of the subtree, checking order, stored heights and balance on the way.
int check(const avl_node* n, long lo, long hi) {
  // An empty subtree has height 0, so a leaf must store height 1.
  if (!n) return 0;
  EXPECT_GT(n->key, lo);
  EXPECT_LT(n->key, hi);
  const int l = check(n->left, lo, n->key);
  const int r = check(n->right, n->key, hi);
  EXPECT_LE(std::abs(l - r), 1) << "unbalanced at " << n->key;
  EXPECT_EQ(n->height, std::max(l, r) + 1);
  return std::max(l, r) + 1;
}

// Checks the tree from both sides: its shape through the child links, and its order through the
// succ chain, which must list the same keys as the sorted set. The starting bounds lie beyond the
// range of int, so the strict comparisons exclude no key.
void check_tree(const avl_tree& t, const std::set<int>& keys) {
  check(t.root, -(1L << 40), 1L << 40);
  EXPECT_EQ(t.count, static_cast<int>(keys.size()));
  std::vector<int> chain;
  const avl_node* prev = nullptr;
  for (const avl_node* n = t.first; n; n = n->succ) {
    EXPECT_EQ(n->pred, prev);
    chain.push_back(n->key);
    prev = n;
  }
  EXPECT_EQ(chain, std::vector<int>(keys.begin(), keys.end()));
}

TEST(AvlTree, StaysBalancedAndChainedThroughInsertionsAndErasures) {
  std::mt19937 rng(3);
  avl_tree t{nullptr, nullptr, 0};
  std::set<int> keys;
  for (int step = 0; step < 4000; ++step) {
    // Keys fall in -300..299, so 4000 steps repeat them often and reach both the insertion of a
    // present key and the lookup of an absent one.
    const int key = static_cast<int>(rng() % 600) - 300;
    if (rng() % 3 != 0) {
      bool created = false;
      avl_node* n = avl_insert(&t, key, &created);
      EXPECT_EQ(created, keys.insert(key).second);
      EXPECT_EQ(n->key, key);
      EXPECT_EQ(avl_find(&t, key), n);
    } else if (avl_node* n = avl_find(&t, key)) {
      avl_erase(&t, n);
      keys.erase(key);
      EXPECT_EQ(avl_find(&t, key), nullptr);
    } else {
      EXPECT_EQ(keys.count(key), 0u);
    }
    if (step % 97 == 0) check_tree(t, keys);
  }
  check_tree(t, keys);
  // Increasing keys are the classic degenerate input of an unbalanced tree.
  for (int k = 1000; k < 3000; ++k) {
    bool created = false;
    avl_insert(&t, k, &created);
    keys.insert(k);
  }
  check_tree(t, keys);
  // At most 600 + 2000 = 2600 keys are present here, and an AVL tree of height 17 needs at least
  // 4180 nodes.
  EXPECT_LE(t.root->height, 16);
  while (t.root) avl_erase(&t, t.root);
  EXPECT_EQ(t.first, nullptr);
  EXPECT_EQ(t.count, 0);
}

// A hand-made chain of 300 right children: deeper than any balanced tree can get.
avl_tree degenerate_tree() {
  // Only the root, right links, keys and heights are filled in; first, count and the pred/succ
  // chain stay empty, so this tree serves only for walks down from the root.
  avl_tree t{nullptr, nullptr, 0};
  avl_node** link = &t.root;
  for (int k = 0; k < 300; ++k) {
    auto* n = static_cast<avl_node*>(std::calloc(1, sizeof(avl_node)));
    n->key = k;
    n->height = 300 - k;
    *link = n;
    link = &n->right;
  }
  return t;
}

TEST(AvlTreeDeathTest, PathsBeyondTheLimitEndTheRun) {
  // EXPECT_EXIT runs its statement in a child process, so this tree stays unchanged and can still
  // be used for the lookup below.
  avl_tree t = degenerate_tree();
  bool created = false;
  EXPECT_EXIT(as_command_line([&] { avl_insert(&t, 1000, &created); }), testing::ExitedWithCode(1),
              "^\\* Error : \"maximal avl tree heigh exceeded, \\(try with -w 0 parameter\\)\\\\n\" \n$");
  EXPECT_EXIT(as_command_line([&] { avl_find(&t, 299); }), testing::ExitedWithCode(1),
              "^\\* Error : \"maximal avltree heigh exceeded, \\(try with -w 0 parameter\\)\" \n$");
  // Within the limit the same tree is still searched.
  EXPECT_EQ(avl_find(&t, 254)->key, 254);
  for (avl_node* n = t.root; n;) {
    avl_node* next = n->right;
    std::free(n);
    n = next;
  }
}

}  // namespace
