#pragma once
// Which USB product id (vendor 5E4B) belongs to which camera model. The
// program's own numbering: a camera's product id is its model's type id as
// four lower-case hexadecimal digits, and only models on the USB buses
// (USB 2, LYR and FX3 boards) have one. Disk and SATA cameras are found by
// their drives instead.

#include <cstddef>

struct MirelProductIdRow {
    wchar_t productId[8];
    int cameraType;
};

extern const MirelProductIdRow MirelProductIdTable[];
extern const size_t kMirelProductIdCount;

// The camera type of a product id: the first row whose text equals it
// exactly (case-sensitive); -1 for none.
int FindMirelProductIdType(const wchar_t* productId);
