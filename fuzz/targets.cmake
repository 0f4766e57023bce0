list(APPEND KELMOT_FUZZ_TARGETS
    firewall_cfg
    message_receive
    modmgr_cfg
    package_status
    session_file
)
