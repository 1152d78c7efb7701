#pragma once
// A command packet as the models send it: the given head bytes, zeros to 64.
#include <cstdint>
#include <initializer_list>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes Packet(std::initializer_list<int> head)
{
    Bytes p(64, 0);
    int i = 0;
    for (int b : head)
        p[i++] = static_cast<uint8_t>(b);
    return p;
}
