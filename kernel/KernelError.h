// The error the kernel raises: a plain text, caught and logged at thread and factory boundaries.
#pragma once

#include <stdexcept>

class CKernelError : public std::runtime_error {
public:
    explicit CKernelError(const char* pszText) : std::runtime_error(pszText) {}
};
