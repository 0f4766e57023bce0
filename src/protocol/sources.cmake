list(APPEND KELMOT_CORE_SOURCES
    protocol/BytePacker.cpp
    protocol/ByteUnpacker.cpp
    protocol/Crc16.cpp
    protocol/GatewayMessage.cpp
    protocol/GwCfgCG.cpp
    protocol/GwEndpoint.cpp
    protocol/MessageCodec.cpp
    protocol/MessageReceiver.cpp
    protocol/NetStatusRecord.cpp
    protocol/PackageStatusReader.cpp
    protocol/SessionStack.cpp
    protocol/TransferStream.cpp
)
