#pragma once

// Plain links: an Integer node that holds nothing but its pValue (and the
// texts a person reads) answers every question by asking that node the same
// one. A run of such links is crossed in one step, so that the value objects
// other nodes reach are the run's last link, found once; a description may
// chain far more links than a stack is deep.

#include "featurecore/NodeTable.h"

#include "GenApi/Interfaces.h"

#include <atomic>
#include <unordered_set>
#include <vector>

namespace FeatureCore {

// Whether node names a pValue and no property beside it but its type and
// the texts a person reads.
bool passesOnlyPValue(GenApi::INode* node);

// The child of node named name; null for none.
GenApi::INode* childNamed(GenApi::INode* node, char const* name);

// The base of an SDK's value objects (Value, which derives from it) that
// crosses runs of plain links. Value gives, to this base as a friend:
// plainLinkCandidate() (an Integer node's value), linkNode() (its node) and
// linkedValue(node) (the value object of another node of its map).
template <class Value>
class PlainLinked : public ValueObject {
public:
    // The last link of the run value begins; value itself when it is no
    // plain link. A link met again ends the walk where it stands.
    static Value* acrossPlainLinks(Value* value)
    {
        if (!value || !value->isPlainLink())
            return value;
        // Readers on other threads may walk the same run at once: a walk
        // marks what it has seen in its own set and publishes only finished
        // ends.
        std::vector<PlainLinked*> path;
        std::unordered_set<PlainLinked*> seen;
        PlainLinked* current = value;
        Value* end = nullptr;
        for (;;) {
            if (Value* known = current->m_runEnd.load(std::memory_order_acquire)) {
                end = known;
                break;
            }
            if (!seen.insert(current).second) {
                end = current->self();
                break;
            }
            path.push_back(current);
            Value* const next = current->pValueChild();
            if (!next || !next->isPlainLink()) {
                end = current->self();
                break;
            }
            current = next;
        }
        for (PlainLinked* link : path)
            link->m_runEnd.store(end, std::memory_order_release);
        return end;
    }

private:
    Value* self() { return static_cast<Value*>(this); }

    bool isPlainLink()
    {
        signed char known = m_plainLink.load(std::memory_order_relaxed);
        if (known < 0) {
            known = self()->plainLinkCandidate() && passesOnlyPValue(self()->linkNode()) ? 1 : 0;
            m_plainLink.store(known, std::memory_order_relaxed);
        }
        return known == 1;
    }

    // The value object of the node "pValue" names, not crossing links.
    Value* pValueChild()
    {
        GenApi::INode* const node = self()->linkNode();
        GenIVoz::gcstring target, attribute;
        if (!node || !node->GetProperty("pValue", target, attribute))
            return nullptr;
        GenApi::INode* const child = childNamed(node, target.c_str());
        return child ? self()->linkedValue(child) : nullptr;
    }

    std::atomic<signed char> m_plainLink{-1};  // not yet known
    std::atomic<Value*> m_runEnd{nullptr};
};

}  // namespace FeatureCore
