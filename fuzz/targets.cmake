list(APPEND KELMOT_FUZZ_TARGETS
    firewall_cfg
    message_receive
    modmgr_cfg
    session_file
    system_status
)
