list(APPEND KELMOT_FUZZ_TARGETS
    message_receive
)
