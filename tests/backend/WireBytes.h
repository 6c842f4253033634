// Little-endian fields of raw records, read and written by hand so that the backend tests check
// what goes over the wire independently of the servers' own record writers.
#pragma once

#include <cstddef>
#include <string>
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

// The digest block 25 of a success reply hands the client (empty when there is none).
inline std::string IssuedDigest(const Bytes& success) {
    for (std::size_t at = 159; at + 4 <= success.size();) {
        const WORD size = LE16(success, at), describe = LE16(success, at + 2);
        if (describe == 0 || at + 4 + size > success.size()) break;
        if (describe == 25) {
            std::string digest;
            for (std::size_t i = 0; i + 2 < size; i += 2)
                digest.push_back(static_cast<char>(LE16(success, at + 4 + i)));
            return digest;
        }
        at += 4 + size;
    }
    return {};
}

}  // namespace testing_net
