list(APPEND KELMOT_FUZZ_TARGETS
    firewall_cfg
)
