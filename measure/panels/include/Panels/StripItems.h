#pragma once

// The image strip's items as a list: order, selection with current item and
// Shift anchor, the maximum count and reordering. The row window keeps the
// thumbnails and pixels; what happens to the list lives here so that it can
// be checked without a window.

#include <memory>
#include <vector>

namespace Strip {

const int kStateSelected = 2;

// Why an item leaves the strip. Only the user's own remove command may take
// the picture file with it: the oldest item dropped at the maximum count must
// never cost the user a file, whatever keys happen to be down at the time.
enum class Removal { User, Evicted };

// Whether the removal of an item deletes its picture file. The Shift state is
// the one taken when the user's remove command ran, never the live key.
bool DeletesFile(Removal why, bool deleteFiles, bool shiftAtCommand);

class ItemsListener {
public:
    virtual ~ItemsListener() = default;
    // A notified selection change (new and old state: 2 selected, 0 not).
    virtual void ItemChanged(int index, int newState, int oldState) = 0;
    // The item at index is leaving the strip; its data is handed back.
    virtual void ItemRemoved(int index, void* data, Removal why) = 0;
};

class Items {
public:
    explicit Items(ItemsListener* listener);

    int Count() const { return static_cast<int>(items_.size()); }
    void* Data(int index) const;
    bool Selected(int index) const;
    int Current() const { return IndexOf(current_); }
    int Anchor() const { return IndexOf(anchor_); }

    int MaxCount() const { return maxCount_; }
    void SetMaxCount(int count);  // limited to 12..320
    void SetLimit(bool on) { limitOn_ = on; }

    // Appends an item; past the maximum count the oldest one is evicted.
    void Add(void* data);
    // Removes every selected item (data null) or the first item of data.
    bool Remove(void* data);
    // Drops every item without notifying.
    void Clear();

    // The item at index only becomes selected (notified when asked); true
    // when it became the current item, so the row should bring it into view.
    bool SelectIndex(int index, bool notify);

    struct PressResult {
        bool changed = false;
        int autoScroll = -1;  // item the auto-scroll rule applies to
    };
    // A left-button press on the item at index (-1 for empty space).
    PressResult Press(int index, bool shift, bool ctrl);
    // A right-button press: the item alone becomes current and selected.
    void PressRight(int index);
    void ReleaseShift() { anchor_ = nullptr; }

    // Moves the item at from before the item at target.
    bool MoveBefore(int from, int target);

private:
    struct Entry {
        void* data;
        int state;
    };

    int IndexOf(const Entry* entry) const;
    Entry* At(int index) const;
    void SetState(Entry* entry, int state, bool notify);
    void Forget(const Entry* entry);

    ItemsListener* listener_;
    std::vector<std::unique_ptr<Entry>> items_;
    Entry* current_ = nullptr;
    Entry* anchor_ = nullptr;
    int maxCount_ = 12;
    bool limitOn_ = true;
};

}  // namespace Strip
