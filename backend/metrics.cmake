# The metrics of a server process: the registry and its text format, and the servers' own metrics.
tarnwick_library(tarnwick_backend_metrics
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/metrics/Metrics.cpp ${CMAKE_CURRENT_LIST_DIR}/metrics/ServerMetrics.cpp)
