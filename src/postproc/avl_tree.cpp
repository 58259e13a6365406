/*
 * Keeps a height-balanced search tree whose nodes are also chained by pred and succ in ascending
 * key order, starting at t->first. avl_insert and avl_erase record the links they descend through,
 * change the tree, then let rebalance_path repair heights and balance from the bottom up.
 * Rotations leave the chain alone because they keep the key order. Erasing relinks nodes rather
 * than copying keys, so pointers to the remaining nodes stay valid.
 */
#include "postproc/avl_tree.h"

#include <cstdlib>

#include "core/messages.h"

namespace {

// The links from the root down to a node; rebalancing walks them back up.
struct avl_path {
  // Addresses of child pointers or of t->root, so a rotation can replace a subtree without knowing
  // its parent.
  avl_node** link[kAvlMaxHeight + 1];
  int depth;
};

void insertion_too_deep() {
  print_error("maximal avl tree heigh exceeded, (try with -w 0 parameter)\\n");
}

void deletion_too_deep() {
  print_error("maximal avltree heigh exceeded, (try with -w 0 parameter)");
}

void push(avl_path* p, avl_node** link, void (*too_deep)()) {
  if (p->depth >= kAvlMaxHeight) too_deep();
  p->link[p->depth++] = link;
}

int height(const avl_node* n) { return n ? n->height : 0; }

void update(avl_node* n) {
  const int l = height(n->left);
  const int r = height(n->right);
  n->height = (l > r ? l : r) + 1;
}

void rotate_right(avl_node** link) {
  avl_node* n = *link;
  avl_node* l = n->left;
  n->left = l->right;
  l->right = n;
  // n now lies below l, so its height must be refreshed first.
  update(n);
  update(l);
  *link = l;
}

void rotate_left(avl_node** link) {
  avl_node* n = *link;
  avl_node* r = n->right;
  n->right = r->left;
  r->left = n;
  update(n);
  update(r);
  *link = r;
}

void rebalance(avl_node** link) {
  avl_node* n = *link;
  if (!n) return;
  update(n);
  const int balance = height(n->left) - height(n->right);
  if (balance > 1) {
    // An inner-heavy child is turned first: after inserting 3, 1, 2, node 2 rises above 1, then
    // above 3. Equal heights take the single rotation, since a double one could leave the child
    // unbalanced.
    if (height(n->left->left) < height(n->left->right)) rotate_left(&n->left);
    rotate_right(link);
  } else if (balance < -1) {
    if (height(n->right->right) < height(n->right->left)) rotate_right(&n->right);
    rotate_left(link);
  }
}

void rebalance_path(avl_path* p) {
  for (int i = p->depth - 1; i >= 0; --i) rebalance(p->link[i]);
}

avl_node* new_avl_node(std::int32_t key) {
  auto* n = static_cast<avl_node*>(xcalloc(1, sizeof(avl_node), "n", "\"new_avl_node\""));
  n->key = key;
  n->height = 1;
  return n;
}

}  // namespace

avl_node* avl_find(const avl_tree* t, std::int32_t key) {
  avl_node* n = t->root;
  int level = 1;
  while (n && n->key != key) {
    n = key < n->key ? n->left : n->right;
    if (n && ++level > kAvlMaxHeight) deletion_too_deep();
  }
  return n;
}

avl_node* avl_insert(avl_tree* t, std::int32_t key, bool* created) {
  avl_path path;
  path.depth = 0;
  avl_node** link = &t->root;
  avl_node* pred = nullptr;
  avl_node* succ = nullptr;
  while (*link) {
    avl_node* n = *link;
    if (n->key == key) {
      *created = false;
      return n;
    }
    push(&path, link, insertion_too_deep);
    if (key < n->key) {
      // The last left turn gives the successor, the last right turn the predecessor: adding 15 to
      // a tree of 10 and 20 ends with pred 10 and succ 20.
      succ = n;
      link = &n->left;
    } else {
      pred = n;
      link = &n->right;
    }
  }
  push(&path, link, insertion_too_deep);
  avl_node* n = new_avl_node(key);
  n->pred = pred;
  n->succ = succ;
  if (pred) {
    pred->succ = n;
  } else {
    t->first = n;
  }
  if (succ) succ->pred = n;
  *link = n;
  ++t->count;
  rebalance_path(&path);
  *created = true;
  return n;
}

void avl_erase(avl_tree* t, avl_node* node) {
  avl_path path;
  path.depth = 0;
  avl_node** link = &t->root;
  while (*link && *link != node) {
    push(&path, link, deletion_too_deep);
    link = node->key < (*link)->key ? &(*link)->left : &(*link)->right;
  }
  if (!*link) return;  // not in this tree
  push(&path, link, deletion_too_deep);
  const int at = path.depth - 1;
  if (node->left && node->right) {
    // The successor in the right subtree takes the node's place.
    avl_node** slink = &node->right;
    push(&path, slink, deletion_too_deep);
    while ((*slink)->left) {
      slink = &(*slink)->left;
      push(&path, slink, deletion_too_deep);
    }
    // s is unhooked before it takes over node->right; if s is itself that right child, the other
    // order would make it its own child.
    avl_node* s = *slink;
    *slink = s->right;
    s->left = node->left;
    s->right = node->right;
    *link = s;
    // The recorded link lay inside the departing node. The right subtree now hangs from s, so it
    // must be rebalanced there before s gets its new height.
    path.link[at + 1] = &s->right;
  } else {
    *link = node->left ? node->left : node->right;
  }
  rebalance_path(&path);
  if (node->pred) {
    node->pred->succ = node->succ;
  } else {
    t->first = node->succ;
  }
  if (node->succ) node->succ->pred = node->pred;
  --t->count;
  std::free(node);
}
