// Reads and writes of one text unit at any address. Wire records are packed, so a TCHAR array
// inside one may sit at an odd offset; the text helpers go through these, which make no
// assumption about alignment (memcpy compiles to a plain load or store where that is allowed).
#pragma once

#include <cstring>

template <typename Unit>
inline Unit LoadUnit(const Unit* p) {
    Unit value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

template <typename Unit>
inline void StoreUnit(Unit* p, Unit value) {
    std::memcpy(p, &value, sizeof(value));
}
