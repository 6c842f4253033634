// A game's packed wire records in and out of a message's bytes, for the table handlers and the bots.
#pragma once

#include <cstring>
#include <span>

#include "kernel/KernelTypes.h"

namespace backend {

// A packed record from a message that is exactly its size; false for any other size.
template <class T>
bool DecodeRecord(std::span<const BYTE> data, T& record) {
    if (data.size() != sizeof(T)) return false;
    std::memcpy(&record, data.data(), sizeof(T));
    return true;
}

// The bytes of a record as a message carries them.
template <class T>
std::span<const BYTE> RecordBytes(const T& record) {
    return std::span(reinterpret_cast<const BYTE*>(&record), sizeof(T));
}

}  // namespace backend
