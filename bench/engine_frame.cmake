# Frame time of the engine against a bare SDL loop drawing the same pictures (software renderer).
if(TARGET tarnwick_engine)
  tarnwick_bench(engine_frame_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/EngineFrameBench.cpp DEPS tarnwick_engine)
endif()
