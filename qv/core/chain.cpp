/*
 * Links and unlinks items in place, without allocating; the two sentinels give each linked item a
 * neighbour on both sides, so neither operation needs an end case.
 */
#include "qv/core/chain.h"

QV_Chain_Item::QV_Chain_Item(void* data) : prev(nullptr), next(nullptr), data(data), chain(nullptr) {}

QV_Chain::QV_Chain() : count(0)
{
    head.next = &tail;
    tail.prev = &head;
}

bool QV_Chain::insert(QV_Chain_Item* item, QV_Chain_Item* before)
{
    // The sentinels' own chain is null, so &tail is refused as before: pass null for the end.
    if (item->chain || (before && before->chain != this)) return false;
    QV_Chain_Item* after = before ? before : &tail;
    item->prev = after->prev;
    item->next = after;
    after->prev->next = item;
    after->prev = item;
    item->chain = this;
    ++count;
    return true;
}

void QV_Chain::remove(QV_Chain_Item* item)
{
    if (item->chain != this) return;
    item->prev->next = item->next;
    item->next->prev = item->prev;
    item->chain = nullptr;
    --count;
}
