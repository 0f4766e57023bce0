list(APPEND KELMOT_FUZZ_TARGETS
    firewall_cfg
    modmgr_cfg
    session_file
    system_status
)
