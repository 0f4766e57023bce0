list(APPEND KELMOT_FUZZ_TARGETS
    discovery_answer
    firewall_cfg
    message_receive
    modmgr_cfg
    session_file
)
