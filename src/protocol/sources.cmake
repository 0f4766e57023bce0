list(APPEND KELMOT_CORE_SOURCES
    protocol/BytePacker.cpp
    protocol/ByteUnpacker.cpp
    protocol/Crc16.cpp
    protocol/GatewayMessage.cpp
    protocol/MessageCodec.cpp
    protocol/TransferStream.cpp
)
