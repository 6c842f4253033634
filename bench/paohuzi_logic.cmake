# PaoHuZi hu check and hand analysis against the literal enumeration (the anchor of the same run).
tarnwick_bench(paohuzi_logic_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/PaoHuZiLogicBench.cpp DEPS tarnwick_zipai_paohuzi)
