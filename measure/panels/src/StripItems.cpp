/*
 * Keeps the strip's items in order, with their selected state, a current item and the anchor of a
 * shift selection. Entries are owned by items_, while current_ and anchor_ only point at them, so
 * both must be dropped before an entry is freed. State changes pass through SetState, which tells
 * the optional listener if asked to. The data pointers belong to the caller and are not freed
 * here.
 */
#include "Panels/StripItems.h"

#include "Panels/StripGeometry.h"

namespace Strip {

bool DeletesFile(Removal why, bool deleteFiles, bool shiftAtCommand)
{
    // Evicting an item never deletes its file; Shift deletes it on a user removal even with the
    // option off.
    return why == Removal::User && (deleteFiles || shiftAtCommand);
}

Items::Items(ItemsListener* listener) : listener_(listener) {}

int Items::IndexOf(const Entry* entry) const
{
    for (int i = 0; i < Count(); ++i)
        if (items_[i].get() == entry)
            return i;
    return -1;
}

// An index outside the strip gives null, which the press methods treat as empty space.
Items::Entry* Items::At(int index) const { return index >= 0 && index < Count() ? items_[index].get() : nullptr; }

void* Items::Data(int index) const
{
    const Entry* entry = At(index);
    return entry ? entry->data : nullptr;
}

bool Items::Selected(int index) const
{
    const Entry* entry = At(index);
    return entry && (entry->state & kStateSelected) != 0;
}

void Items::SetMaxCount(int count) { maxCount_ = ClampMaxCount(count); }

void Items::SetState(Entry* entry, int state, bool notify)
{
    if (entry->state == state)
        return;
    const int old = entry->state;
    // Stored before the listener is called, so a listener that reads the item back sees the new
    // state.
    entry->state = state;
    if (notify && listener_)
        listener_->ItemChanged(IndexOf(entry), state, old);
}

void Items::Forget(const Entry* entry)
{
    // Current and anchor never outlive their items.
    if (current_ == entry)
        current_ = nullptr;
    if (anchor_ == entry)
        anchor_ = nullptr;
}

void Items::Add(void* data)
{
    items_.push_back(std::unique_ptr<Entry>(new Entry{data, 0}));
    // The new item is already in, and Count() > 1 keeps it from being evicted itself.
    if (limitOn_ && Count() > maxCount_ && Count() > 1) {
        Entry* oldest = items_.front().get();
        Forget(oldest);
        // Told before the erase, while the entry still exists and index 0 is still its own.
        if (listener_)
            listener_->ItemRemoved(0, oldest->data, Removal::Evicted);
        items_.erase(items_.begin());
    }
}

bool Items::Remove(void* data)
{
    anchor_ = nullptr;
    bool removed = false;
    // Indices handed out are the ones the items had before this removal,
    // as the row lays them out only once it is done.
    int original = 0;
    for (auto it = items_.begin(); it != items_.end(); ++original) {
        Entry* entry = it->get();
        // With data given, the first entry holding it goes; with null, all selected entries go.
        const bool match = data ? entry->data == data : (entry->state & kStateSelected) != 0;
        if (!match) {
            ++it;
            continue;
        }
        Forget(entry);
        if (listener_)
            listener_->ItemRemoved(original, entry->data, Removal::User);
        // The loop still advances original after an erase: removing items 1 and 2 of four reports
        // 1 and 2, not 1 twice.
        it = items_.erase(it);
        removed = true;
        if (data)
            break;
    }
    return removed;
}

void Items::Clear()
{
    current_ = nullptr;
    anchor_ = nullptr;
    items_.clear();
}

bool Items::SelectIndex(int index, bool notify)
{
    Entry* target = At(index);
    for (auto& item : items_)
        SetState(item.get(), item.get() == target ? kStateSelected : 0, notify);
    // The states are already set by now; the result tells only whether the current item moved.
    if (!target || target == current_)
        return false;
    current_ = target;
    return true;
}

Items::PressResult Items::Press(int index, bool shift, bool ctrl)
{
    PressResult result;
    Entry* item = At(index);
    if (shift) {
        if (!item)
            return result;
        // Must come before current_ moves. Later shift presses keep this anchor, so the range
        // always spans from the same end.
        if (!anchor_)
            anchor_ = current_;
        if (item != current_) {
            current_ = item;
            SetState(item, kStateSelected, true);
            result.changed = true;
        }
        if (anchor_ && anchor_ != current_) {
            const int a = IndexOf(anchor_), c = IndexOf(current_);
            const int low = a < c ? a : c, high = a < c ? c : a;
            for (int i = 0; i < Count(); ++i) {
                Entry* entry = items_[i].get();
                if (entry == current_ || entry == anchor_)
                    continue;
                // With the anchor at 2 and a press on 5, items 3 and 4 are selected and those
                // outside are cleared. The listener is not told of these; result.changed is the
                // only sign.
                const int state = i > low && i < high ? kStateSelected : 0;
                if (entry->state != state) {
                    SetState(entry, state, false);
                    result.changed = true;
                }
            }
        }
        result.autoScroll = index;
        return result;
    }

    anchor_ = nullptr;
    if (ctrl) {
        // Ctrl on the current item deselects it and leaves no item current.
        if (item && item == current_) {
            SetState(item, 0, true);
            current_ = nullptr;
            result.changed = true;
            return result;
        }
        // The former current item stays selected, which is how Ctrl builds up a selection. Empty
        // space only clears current_.
        if (item != current_) {
            current_ = item;
            result.changed = true;
            if (item) {
                SetState(item, kStateSelected, true);
                result.autoScroll = index;
            }
        }
        return result;
    }

    // A plain press leaves at most the pressed item selected; on empty space everything is
    // deselected and current_ becomes null.
    for (auto& entry : items_)
        if (entry.get() != item && (entry->state & kStateSelected)) {
            SetState(entry.get(), 0, true);
            result.changed = true;
        }
    if (item != current_) {
        current_ = item;
        result.changed = true;
        if (item) {
            SetState(item, kStateSelected, true);
            result.autoScroll = index;
        }
    }
    return result;
}

void Items::PressRight(int index)
{
    Entry* item = At(index);
    anchor_ = nullptr;
    for (auto& entry : items_)
        if (entry.get() != item && (entry->state & kStateSelected))
            SetState(entry.get(), 0, true);
    // Unlike Press, a right press on empty space keeps the current item, though its selection is
    // cleared.
    if (item) {
        current_ = item;
        SetState(item, kStateSelected, true);
    }
}

bool Items::MoveBefore(int from, int target)
{
    if (!At(from) || !At(target) || from == target)
        return false;
    // Only the owning pointer moves, so current_ and anchor_ remain valid.
    std::unique_ptr<Entry> moved = std::move(items_[from]);
    items_.erase(items_.begin() + from);
    // Erasing shifts later items down by one: moving 1 before 4 inserts at 3.
    const int at = target > from ? target - 1 : target;
    items_.insert(items_.begin() + at, std::move(moved));
    return true;
}

}  // namespace Strip
