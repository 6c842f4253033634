# Findings of the fuzz targets of the reference servers, replayed on the fuzz targets' own tables.
tarnwick_test(backend_fuzz_regression_test LABEL backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TableFuzzRegressionTest.cpp
  DEPS tarnwick_backend_game)
