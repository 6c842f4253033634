// Little-endian fields of raw records, read and written by hand so that the backend tests check
// what goes over the wire independently of the servers' own record writers.
#pragma once

#include <cstddef>
#include <vector>

#include "kernel/KernelTypes.h"

namespace testing_net {

using Bytes = std::vector<BYTE>;

inline WORD LE16(const Bytes& b, std::size_t at) {
    return static_cast<WORD>(b.at(at) | (b.at(at + 1) << 8));
}
inline DWORD LE32(const Bytes& b, std::size_t at) {
    return static_cast<DWORD>(LE16(b, at)) | (static_cast<DWORD>(LE16(b, at + 2)) << 16);
}

inline void Put16(Bytes& b, WORD v) {
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
}
inline void Put32(Bytes& b, DWORD v) {
    Put16(b, static_cast<WORD>(v));
    Put16(b, static_cast<WORD>(v >> 16));
}

}  // namespace testing_net
