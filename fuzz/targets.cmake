list(APPEND KELMOT_FUZZ_TARGETS
    discovery_answer
)
