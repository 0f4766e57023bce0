list(APPEND KELMOT_FUZZ_TARGETS
    console_answers
    debug_datagram
    desired_state
    discovery_answer
    firewall_cfg
    fleet_report
    history_text
    message_receive
    modmgr_cfg
    package_status
    session_file
    system_status
)
