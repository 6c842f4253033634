// A fixed-size buffer for key material that is wiped when it goes out of scope, on every path out
// of the function that holds it. The wipe goes through OPENSSL_cleanse, which the compiler cannot
// drop as a dead store the way it may drop a plain memset before the end of a lifetime.
#pragma once

#include <openssl/crypto.h>

#include <cstddef>

#include "kernel/KernelTypes.h"

template <std::size_t N>
class CSecretBytes {
public:
    CSecretBytes() = default;
    ~CSecretBytes() { OPENSSL_cleanse(m_cbBytes, N); }
    CSecretBytes(const CSecretBytes&) = delete;
    CSecretBytes& operator=(const CSecretBytes&) = delete;

    BYTE* Data() { return m_cbBytes; }
    const BYTE* Data() const { return m_cbBytes; }
    static constexpr std::size_t Size() { return N; }

private:
    BYTE m_cbBytes[N] = {};
};
