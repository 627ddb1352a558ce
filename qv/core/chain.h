#pragma once
#include <cstdint>

#include "qv/core/api.h"

class QV_Chain;

// One element's link in a QV_Chain; never owns its data.
class QV_Chain_Item {
public:
    QV_Chain_Item* prev;
    QV_Chain_Item* next;
    void* data;
    QV_Chain* chain;  // the chain that holds the item, or null

    QV_API explicit QV_Chain_Item(void* data = nullptr);
};

// Doubly linked list between two sentinels; insertion order is iteration order.
class QV_Chain {
public:
    QV_Chain_Item head;
    QV_Chain_Item tail;
    int32_t count;

    QV_Chain();
    QV_Chain(const QV_Chain&) = delete;
    QV_Chain& operator=(const QV_Chain&) = delete;

    // Links the item in front of before (at the end when before is null). Refused, and
    // false returned, for an item that is in a chain already (it stays where it is) and
    // for a before item that this chain does not hold.
    bool insert(QV_Chain_Item* item, QV_Chain_Item* before = nullptr);
    // Unlinks the item only when this chain holds it.
    void remove(QV_Chain_Item* item);

    QV_Chain_Item* first() { return head.next; }
    const QV_Chain_Item* end() const { return &tail; }
};
