/*
 * Hands out recyclable 64-bit ids and keeps records in a B-tree ordered by the Int64 at the start
 * of each record. Released ids wait in a ring and come back with a changed low byte, so a stale id
 * does not match at once. The tree works in one pass from the root: insertion splits full nodes
 * before entering them, and removal refills minimal ones, so neither has to climb back up. Public
 * operations take the reader-writer lock themselves; the Locked forms rely on the caller holding
 * it.
 */
#include "BTree.h"

#include "Vedov/SystemCall.h"

#include <cstring>
#include <new>

namespace Corvane {
namespace Netkit {

// ------------------------------------------------------------- CIdAllocator

CIdAllocator::CIdAllocator(unsigned int poolIndex)
    : m_capacity(kInitialCapacity), m_ring(new Int64[kInitialCapacity]), m_head(0), m_tail(0), m_count(0),
      m_next_serial(-100), m_pool_index(poolIndex)
{}

CIdAllocator::~CIdAllocator() { delete[] m_ring; }

Int64 CIdAllocator::Next()
{
    m_lock.enter();
    // Stays 0 when neither a fresh serial nor a released id is left. Fresh ids are negative, so 0
    // cannot be mistaken for one.
    Int64 id = 0;
    // Reuse waits for enough later releases; once fresh serials run out,
    // any released id is better than an id that aliases another.
    bool fresh = m_next_serial >= kLastSerial;
    if (m_count > kReuseAfter || (!fresh && m_count > 0)) {
        Int64 old = m_ring[m_head];
        m_head = (m_head + 1) % m_capacity;
        --m_count;
        // Only the low byte changes, modulo 256, so serial and pool index survive: -6552832 comes
        // back as -6552831. After 256 reuses the first value appears again, which is why released
        // ids queue oldest first.
        id = (old & ~static_cast<Int64>(0xFF)) | ((old + 1) & 0xFF);
    } else if (fresh) {
        // From the top: serial, one byte of pool index, one byte of reuse count starting at 0.
        // Serial -100 in pool 3 gives (-25600 + 3) * 256 = -6552832. The pool index must stay
        // below 256 or it would run into the serial.
        id = ((m_next_serial * 256) + static_cast<Int64>(m_pool_index)) * 256;
        --m_next_serial;
    }
    m_lock.leave();
    return id;
}

// Each id must be released only once, since nothing here looks for duplicates and a second entry
// would later be handed out as well.
void CIdAllocator::Release(Int64 id)
{
    m_lock.enter();
    if (m_count == m_capacity && m_capacity < kMaxCapacity) {
        unsigned int grown = m_capacity * 2 > kMaxCapacity ? kMaxCapacity : m_capacity * 2;
        Int64* ring = new Int64[grown];
        // Copying from m_head onwards unwraps the ring, so the oldest id lands in slot 0 and the
        // reuse order is kept.
        for (unsigned int i = 0; i < m_count; ++i)
            ring[i] = m_ring[(m_head + i) % m_capacity];
        delete[] m_ring;
        m_ring = ring;
        m_capacity = grown;
        m_head = 0;
        m_tail = m_count;
    }
    // With the ring full at kMaxCapacity the id is dropped, which merely means that it is not
    // reused.
    if (m_count < m_capacity) {
        m_ring[m_tail] = id;
        m_tail = (m_tail + 1) % m_capacity;
        ++m_count;
    }
    m_lock.leave();
}

unsigned int CIdAllocator::Waiting()
{
    m_lock.enter();
    unsigned int n = m_count;
    m_lock.leave();
    return n;
}

// -------------------------------------------------------------------- CBTree

namespace {
// A record must begin with its Int64 key, and that key must not change while the record is in a
// tree, because nodes store no copy of it.
Int64 keyOf(void const* record) { return *static_cast<Int64 const*>(record); }
}  // namespace

// Keys and children in arrays: n keys, n + 1 children in an inner node.
struct CBTree::Node {
    int n;
    bool leaf;
    void** records;
    Node** children;

    // Clearing the child slots lets checkNode recognise a missing child. Record slots stay
    // uninitialised, so only the first n may be read.
    explicit Node(int order) : n(0), leaf(true), records(new void*[order]), children(new Node*[order + 1])
    {
        std::memset(children, 0, sizeof(Node*) * static_cast<size_t>(order + 1));
    }
    // Frees the arrays alone, not the children or records, so a node can be deleted once its
    // contents have moved elsewhere.
    ~Node()
    {
        delete[] records;
        delete[] children;
    }
    Int64 key(int i) const { return keyOf(records[i]); }
};

namespace {
typedef CBTree::Node Node;

// Only records with positive keys go to freeRecord. Those with zero or negative keys, such as the
// ids CIdAllocator makes, are left alone and must be released by someone else.
void destroyNode(Node* node, CBTree::FreeRecord freeRecord)
{
    if (node == nullptr)
        return;
    for (int i = 0; i < node->n; ++i)
        if (freeRecord != nullptr && node->key(i) > 0)
            freeRecord(node->records[i]);
    if (!node->leaf)
        for (int i = 0; i <= node->n; ++i)
            destroyNode(node->children[i], freeRecord);
    delete node;
}

void* search(Node* node, Int64 key)
{
    while (node != nullptr) {
        int i = 0;
        // Stops at the first key not below the wanted one. Child i holds the keys between key i -
        // 1 and key i, so the same index serves for the match and the descent.
        while (i < node->n && key > node->key(i))
            ++i;
        if (i < node->n && key == node->key(i))
            return node->records[i];
        if (node->leaf)
            return nullptr;
        node = node->children[i];
    }
    return nullptr;
}

// Splits the full child i of parent; its middle key moves up.
void splitChild(Node* parent, int i, int order)
{
    int const t = order / 2;
    Node* full = parent->children[i];
    Node* right = new Node(order);
    right->leaf = full->leaf;
    right->n = t - 1;
    for (int j = 0; j < t - 1; ++j)
        right->records[j] = full->records[j + t];
    if (!full->leaf)
        for (int j = 0; j < t; ++j)
            right->children[j] = full->children[j + t];
    full->n = t - 1;
    for (int j = parent->n; j > i; --j)
        parent->children[j + 1] = parent->children[j];
    parent->children[i + 1] = right;
    for (int j = parent->n - 1; j >= i; --j)
        parent->records[j + 1] = parent->records[j];
    parent->records[i] = full->records[t - 1];
    ++parent->n;
}

// Merges child i + 1 and the separating key into child i.
void mergeChildren(Node* parent, int i)
{
    Node* left = parent->children[i];
    Node* right = parent->children[i + 1];
    left->records[left->n] = parent->records[i];
    for (int j = 0; j < right->n; ++j)
        left->records[left->n + 1 + j] = right->records[j];
    if (!left->leaf)
        for (int j = 0; j <= right->n; ++j)
            left->children[left->n + 1 + j] = right->children[j];
    // Raised only now, because the copies above use the old count as their offset.
    left->n += right->n + 1;
    for (int j = i + 1; j < parent->n; ++j)
        parent->records[j - 1] = parent->records[j];
    for (int j = i + 2; j <= parent->n; ++j)
        parent->children[j - 1] = parent->children[j];
    --parent->n;
    right->n = 0;
    right->leaf = true;
    delete right;
}

// Rotates one key through the parent to keep the order: left 5, 8, separator 10 and child 12
// become left 5, separator 8 and child 10, 12. In inner nodes the last subtree of left moves
// along.
void borrowFromLeft(Node* parent, int i)
{
    Node* child = parent->children[i];
    Node* left = parent->children[i - 1];
    for (int j = child->n - 1; j >= 0; --j)
        child->records[j + 1] = child->records[j];
    if (!child->leaf)
        for (int j = child->n; j >= 0; --j)
            child->children[j + 1] = child->children[j];
    child->records[0] = parent->records[i - 1];
    if (!child->leaf)
        child->children[0] = left->children[left->n];
    parent->records[i - 1] = left->records[left->n - 1];
    ++child->n;
    --left->n;
}

void borrowFromRight(Node* parent, int i)
{
    Node* child = parent->children[i];
    Node* right = parent->children[i + 1];
    child->records[child->n] = parent->records[i];
    if (!child->leaf)
        child->children[child->n + 1] = right->children[0];
    parent->records[i] = right->records[0];
    for (int j = 1; j < right->n; ++j)
        right->records[j - 1] = right->records[j];
    if (!right->leaf)
        for (int j = 1; j <= right->n; ++j)
            right->children[j - 1] = right->children[j];
    ++child->n;
    --right->n;
}

bool walkNode(Node* node, CBTree::Visitor visitor, void* context)
{
    if (node == nullptr)
        return true;
    // A node's record is visited before the subtree to its left, so the order is not ascending:
    // root 20 with leaves 10 and 30 yields 20, 10, 30.
    for (int i = 0; i < node->n; ++i) {
        if (!visitor(node->records[i], context))
            return false;
        if (!node->leaf && !walkNode(node->children[i], visitor, context))
            return false;
    }
    if (!node->leaf)
        return walkNode(node->children[node->n], visitor, context);
    return true;
}

// Depth of the leaves, or -1 when the shape is broken.
int checkNode(Node* node, bool root, int maxKeys, int minKeys, bool haveLow, Int64 low, bool haveHigh, Int64 high)
{
    if (node->n > maxKeys || (!root && node->n < minKeys))
        return -1;
    for (int i = 0; i < node->n; ++i) {
        Int64 k = node->key(i);
        if ((i > 0 && node->key(i - 1) >= k) || (haveLow && k <= low) || (haveHigh && k >= high))
            return -1;
    }
    if (node->leaf)
        return 0;
    // -2 means that no child has been measured yet; afterwards every child must report the same
    // depth.
    int depth = -2;
    for (int i = 0; i <= node->n; ++i) {
        bool lo = i > 0 || haveLow;
        Int64 loKey = i > 0 ? node->key(i - 1) : low;
        bool hi = i < node->n || haveHigh;
        Int64 hiKey = i < node->n ? node->key(i) : high;
        if (node->children[i] == nullptr)
            return -1;
        int d = checkNode(node->children[i], false, maxKeys, minKeys, lo, loKey, hi, hiKey);
        if (d < 0 || (depth != -2 && d != depth))
            return -1;
        depth = d;
    }
    return depth + 1;
}
}  // namespace

// An odd order is rounded up, 5 becoming 6, so that a full node has an odd number of keys and
// splits into equal halves around the middle one.
CBTree::CBTree(short order, FreeRecord freeRecord)
    : m_root(nullptr), m_order(static_cast<short>(order + (order % 2))), m_free(freeRecord)
{
    // Smaller orders cannot keep the fill rule of a split.
    VEDOV_ASSERT(m_order >= 4);
    m_root = new Node(m_order);
}

CBTree::~CBTree() { destroyNode(m_root, m_free); }

void* CBTree::Find(Int64 key, Secure secure)
{
    m_lock.enterReading();
    void* record = search(m_root, key);
    // Runs under the read lock, so no Remove can take the record out between finding and securing
    // it. Without the callback, nothing protects the returned pointer after the lock is released.
    if (record != nullptr && secure != nullptr)
        secure(record);
    m_lock.leave();
    return record;
}

void* CBTree::FindLocked(Int64 key) { return search(m_root, key); }

bool CBTree::Insert(void* record)
{
    m_lock.enterWriting();
    bool inserted = InsertLocked(record);
    m_lock.leave();
    return inserted;
}

bool CBTree::InsertLocked(void* record)
{
    VEDOV_ASSERT(record != nullptr);
    Int64 key = keyOf(record);
    int const maxKeys = m_order - 1;
    // Tested before any split, so a refused duplicate leaves the tree untouched and the record
    // with the caller.
    if (search(m_root, key) != nullptr)
        return false;
    // A full root goes under a new empty one and is split there, the only way the tree gains
    // height.
    if (m_root->n == maxKeys) {
        Node* top = new Node(m_order);
        top->leaf = false;
        top->children[0] = m_root;
        m_root = top;
        splitChild(top, 0, m_order);
    }
    Node* node = m_root;
    while (!node->leaf) {
        int i = node->n - 1;
        while (i >= 0 && key < node->key(i))
            --i;
        ++i;
        if (node->children[i]->n == maxKeys) {
            splitChild(node, i, m_order);
            // The key just moved up sits at i, so a larger key belongs in the new right half.
            // Equality is impossible after the duplicate test.
            if (key > node->key(i))
                ++i;
        }
        node = node->children[i];
    }
    int i = node->n - 1;
    while (i >= 0 && key < node->key(i)) {
        node->records[i + 1] = node->records[i];
        --i;
    }
    node->records[i + 1] = record;
    ++node->n;
    return true;
}

// Every node entered below the root has more than minKeys keys, so it can lose one without falling
// short. Borrowing and merging happen on the way down, even if the key then turns out to be
// absent.
void* CBTree::removeFrom(Node* node, Int64 key)
{
    int const minKeys = m_order / 2 - 1;
    for (;;) {
        int i = 0;
        while (i < node->n && key > node->key(i))
            ++i;
        if (i < node->n && key == node->key(i)) {
            if (node->leaf) {
                void* found = node->records[i];
                for (int j = i + 1; j < node->n; ++j)
                    node->records[j - 1] = node->records[j];
                --node->n;
                return found;
            }
            Node* left = node->children[i];
            Node* right = node->children[i + 1];
            if (left->n > minKeys) {
                Node* p = left;
                while (!p->leaf)
                    p = p->children[p->n];
                void* found = node->records[i];
                void* pred = p->records[p->n - 1];
                // The recursion changes only the left subtree, so node and i stay valid for
                // putting the predecessor in the removed record's place.
                removeFrom(left, keyOf(pred));
                node->records[i] = pred;
                return found;
            }
            if (right->n > minKeys) {
                Node* s = right;
                while (!s->leaf)
                    s = s->children[0];
                void* found = node->records[i];
                void* succ = s->records[0];
                removeFrom(right, keyOf(succ));
                node->records[i] = succ;
                return found;
            }
            // Both neighbours are minimal, so the key moves down into left, and the search
            // continues there.
            mergeChildren(node, i);
            node = left;
            continue;
        }
        if (node->leaf)
            return nullptr;
        if (node->children[i]->n <= minKeys) {
            if (i > 0 && node->children[i - 1]->n > minKeys) {
                borrowFromLeft(node, i);
            } else if (i < node->n && node->children[i + 1]->n > minKeys) {
                borrowFromRight(node, i);
            } else if (i > 0) {
                mergeChildren(node, i - 1);
                // The child was merged into its left sibling, which is now the node to enter.
                --i;
            } else {
                mergeChildren(node, i);
            }
        }
        node = node->children[i];
    }
}

void* CBTree::Remove(Int64 key)
{
    m_lock.enterWriting();
    void* found = RemoveLocked(key);
    m_lock.leave();
    return found;
}

// Returns the record without freeing it, or null. A merge can leave the root without keys, even
// when nothing was found; its single child then becomes the root.
void* CBTree::RemoveLocked(Int64 key)
{
    void* found = removeFrom(m_root, key);
    if (m_root->n == 0 && !m_root->leaf) {
        Node* old = m_root;
        m_root = old->children[0];
        old->leaf = true;
        delete old;
    }
    return found;
}

// The visitor runs under the read lock and must not change the tree. False means that it stopped
// the walk early.
bool CBTree::Walk(Visitor visitor, void* context)
{
    m_lock.enterReading();
    bool complete = walkNode(m_root, visitor, context);
    m_lock.leave();
    return complete;
}

void CBTree::LockExclusive() { m_lock.enterWriting(); }

void CBTree::Unlock() { m_lock.leave(); }

bool CBTree::Check()
{
    m_lock.enterReading();
    bool ok = checkNode(m_root, true, m_order - 1, m_order / 2 - 1, false, 0, false, 0) >= 0;
    m_lock.leave();
    return ok;
}

}  // namespace Netkit
}  // namespace Corvane
