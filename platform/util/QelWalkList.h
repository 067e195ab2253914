// A singly linked list of hook-like nodes, newest at the head, that survives removal during a
// walk: a hook or command may remove nodes (even itself) while dispatch walks the list, so a
// removal during a walk only marks the node dead and the outermost walk frees dead nodes when it
// ends. Nodes are allocated with qelMemAlloc and carry `next` and `dead` (and optionally a `tag`
// that is cleared before the node is freed). Walks run on one thread; push and removal lock.
#pragma once
#include <mutex>

#include "platform/util/QelMem.h"

template <typename Node>
class QelWalkList {
 public:
  void push(Node* n) {
    std::lock_guard<std::mutex> g(lock_);
    n->next = head_;
    head_ = n;
  }

  // Removes every live node that pred selects; returns how many.
  template <typename Pred>
  int removeIf(Pred pred) {
    std::lock_guard<std::mutex> g(lock_);
    int removed = 0;
    for (Node** link = &head_; *link;) {
      Node* n = *link;
      if (!n->dead && pred(n)) {
        ++removed;
        if (walking_ > 0) {
          n->dead = true;
          sweepPending_ = true;
        } else {
          *link = n->next;
          release(n);
          continue;
        }
      }
      link = &n->next;
    }
    return removed;
  }

  // Calls fn on each live node from the head until it returns true; returns whether one did.
  template <typename Fn>
  bool walk(Fn fn) {
    ++walking_;
    bool done = false;
    for (Node* n = head_; n; n = n->next) {
      if (!n->dead && fn(n)) {
        done = true;
        break;
      }
    }
    if (--walking_ == 0 && sweepPending_) sweep();
    return done;
  }

 private:
  static void release(Node* n) {
    if constexpr (requires { n->tag; }) n->tag = 0;
    qelMemFree(n);
  }

  void sweep() {
    std::lock_guard<std::mutex> g(lock_);
    for (Node** link = &head_; *link;) {
      Node* n = *link;
      if (n->dead) {
        *link = n->next;
        release(n);
      } else {
        link = &n->next;
      }
    }
    sweepPending_ = false;
  }

  Node* head_ = nullptr;
  int walking_ = 0;  // dispatch thread only
  bool sweepPending_ = false;
  std::mutex lock_;

 public:
  // Frees every node; only outside a walk.
  void clear() {
    std::lock_guard<std::mutex> g(lock_);
    while (head_) {
      Node* n = head_;
      head_ = n->next;
      release(n);
    }
    sweepPending_ = false;
  }
};
