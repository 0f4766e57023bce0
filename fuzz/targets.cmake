list(APPEND KELMOT_FUZZ_TARGETS
    modmgr_cfg
)
