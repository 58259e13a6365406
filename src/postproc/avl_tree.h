// The height-balanced (AVL) search tree of the regrouping, keyed by the end diagonal of an
// alignment. Alignments with the same key share one node, which holds their records in a list
// (pac_list) that the regrouping maintains. The nodes are also chained in key order (pred,
// succ) for the neighbourhood walk. A search or insertion path longer than kAvlMaxHeight
// levels ends the run with the tree's error message; node allocation failure ends it with the
// allocation message of new_avl_node.
#pragma once

#include <cstdint>

struct prod_and_cust;

// A list of prod_and_cust records linked through their prev and next fields.
struct pac_list {
  prod_and_cust* head;
  prod_and_cust* tail;
};

constexpr int kAvlMaxHeight = 255;

struct avl_node {
  avl_node* left;
  avl_node* right;
  avl_node* pred;    // node with the next smaller key
  avl_node* succ;    // node with the next larger key
  std::int32_t key;  // end diagonal right1 - right2
  int height;        // 1 for a leaf
  pac_list holders;  // alignments of this key, by right2
};

struct avl_tree {
  avl_node* root;
  avl_node* first;  // smallest key
  int count;        // nodes
};

// The node of key, or null.
avl_node* avl_find(const avl_tree* t, std::int32_t key);

// The node of key, created (with an empty holder list) when missing; *created tells which.
avl_node* avl_insert(avl_tree* t, std::int32_t key, bool* created);

// Removes the node from the tree and the key chain and frees it (its holders are the
// caller's).
void avl_erase(avl_tree* t, avl_node* node);
