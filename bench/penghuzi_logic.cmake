# PengHuZi card logic: chi options and the chi test on random and on crafted hands.
if(TARGET tarnwick_zipai_penghuzi)
  tarnwick_bench(penghuzi_logic_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PengHuZiLogicBench.cpp
    DEPS tarnwick_zipai_penghuzi)
endif()
