// Hands the suppressions of tests/engine/lsan.supp to LeakSanitizer.
#include "tests/engine/LsanSuppressions.h"

extern "C" const char* __lsan_default_suppressions() {
    return kTarnwickEngineLsanSuppressions;
}
