// The screen checklist in a test: a picture of the screen as it is now, kept under
// test-artefacts/checklist/ to be looked at, and the harness's checks of it (no widget outside the
// screen, no overlaps on one layer, texts that fit). A test keeps a table of the screens it walks
// through and calls this at each.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/testing/Harness.h"
#include "engine/testing/ScreenCheck.h"

namespace lobbytest {

#ifdef TARNWICK_TEST_ARTEFACTS
inline void CheckScreenNow(const std::string& strName) {
    SCOPED_TRACE(strName);
    const std::filesystem::path dir = std::filesystem::path(TARNWICK_TEST_ARTEFACTS) / "checklist";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    EXPECT_TRUE(engine::testing::screenshot((dir / (strName + ".png")).string()));
    const auto problems = engine::testing::checkScreen();
    EXPECT_TRUE(problems.empty()) << strName << ":\n" << engine::testing::describeProblems(problems);
}
#endif

}  // namespace lobbytest
