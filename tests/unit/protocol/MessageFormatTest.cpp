// Wire form of messages: header encoding and decoding, names, CRC, packer bounds, dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/BytePacker.h"
#include "protocol/ByteUnpacker.h"
#include "protocol/Crc16.h"
#include "protocol/GatewayMessage.h"
#include "protocol/MessageCodec.h"
#include "support/TraceCapture.h"
#include "support/WireMessages.h"

using namespace kelmot;

namespace {

// Builds the request that the byte-for-byte test expects; other tests reuse it as a valid message
// with a seven-byte name (six letters plus zero).
GatewayMessage rebootRequest() {
    GatewayMessage message;
    message.Class = GwClass::System;
    message.Function = GwFunction::Reboot;
    message.Source = GwSource::Direct;
    setFileName(message, "REBOOT");
    // Copies the 11 letters without a terminating zero; the rest of the 20-byte ID stays zero,
    // which is the padding the expected frame holds.
    std::memcpy(message.ID.data(), "gwCfgServer", 11);
    return message;
}

} // namespace

// The frame is 12 header bytes, a 20-byte ID, the 7-byte name with its zero and a 2-byte CRC, 41
// bytes in all.
TEST(MessageFormat, RebootRequestMatchesTheWorkedExampleByteForByte) {
    const Bytes expected = {
        0x00, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, // header
        0x67, 0x77, 0x43, 0x66, 0x67, 0x53, 0x65, 0x72, 0x76, 0x65, 0x72,       // "gwCfgServer"
        0,    0,    0,    0,    0,    0,    0,    0,    0,                      // ID padding
        0x52, 0x45, 0x42, 0x4F, 0x4F, 0x54, 0x00,                               // "REBOOT"
        0x26, 0xC7};                                                            // CRC
    GatewayMessage message = rebootRequest();
    EXPECT_EQ(frame(message), expected);

    GatewayMessage decoded;
    std::size_t offset = 0;
    // The length leaves out the trailing CRC, so only header, ID and name are decoded, and the
    // offset 12 + 20 + 7 = 39 is where a payload would start.
    ASSERT_EQ(decodeHeader(decoded, expected.data(), expected.size() - 2, offset), 0);
    EXPECT_EQ(offset, 39u);
    EXPECT_EQ(decoded.Class, GwClass::System);
    EXPECT_EQ(decoded.Function, GwFunction::Reboot);
    EXPECT_EQ(decoded.Source, GwSource::Direct);
    EXPECT_EQ(decoded.Size, 7);
    EXPECT_EQ(decoded.FileName, "REBOOT");
    EXPECT_EQ(decoded.ID, message.ID);
}

TEST(MessageFormat, CrcOfTheCheckStringIs4B37WhateverTheChunking) {
    // One call over the whole string; every chunked loop below must reach this same value.
    const Bytes check = bytesOf("123456789");
    EXPECT_EQ(crc16(check.data(), check.size()), 0x4B37);

    // Each split sums to nine bytes, and the zero-length chunks at the ends or in the middle must
    // leave the state untouched.
    const std::vector<std::vector<std::size_t>> splits = {
        {9}, {1, 8}, {8, 1}, {4, 5}, {0, 9, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 0, 3, 4}};
    for (const auto& split : splits) {
        Crc16State state;
        std::size_t at = 0;
        // crc keeps only the last return value, so crc16Update must return the running value over
        // everything fed to state so far, not just this chunk's.
        std::uint16_t crc = 0;
        for (std::size_t length : split) {
            crc = crc16Update(check.data() + at, length, state);
            at += length;
        }
        EXPECT_EQ(crc, 0x4B37) << "split into " << split.size() << " chunks";
    }

    Crc16State fresh;
    // With nothing fed, the result is the 0xFFFF start value, so no final inversion is applied.
    EXPECT_EQ(crc16Update(nullptr, 0, fresh), 0xFFFF);
}

TEST(MessageFormat, CrcOfLongBuffersMatchesTheBitwiseDefinitionInAnyChunks) {
    // The definition itself, one bit at a time, against the table-driven steps.
    auto bitwise = [](const Bytes& data) {
        // Start at 0xFFFF, XOR each byte into the low end and shift it out to the right with the
        // reflected polynomial 0xA001; there is no final XOR.
        std::uint16_t crc = 0xFFFF;
        for (std::uint8_t byte : data) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
        }
        return crc;
    };
    // 1031 is not a multiple of any piece size tried, so every loop ends on a short piece; pieces
    // of 16, for example, give 64 full ones and a last one of 7.
    Bytes data(1031);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 167 + (i >> 3) * 13);
    const std::uint16_t expected = bitwise(data);
    EXPECT_EQ(crc16(data.data(), data.size()), expected);
    for (std::size_t piece : {1, 3, 7, 8, 9, 15, 16, 17, 512, 1030}) {
        Crc16State state;
        std::uint16_t crc = 0;
        for (std::size_t at = 0; at < data.size(); at += piece)
            crc = crc16Update(data.data() + at, std::min(piece, data.size() - at), state);
        EXPECT_EQ(crc, expected) << "pieces of " << piece;
    }
}

TEST(MessageFormat, SizeCountsNameTrailerAndOnlyTheDataOfPutAndUpdate) {
    struct Case {
        const char* what;
        std::uint16_t source;
        std::uint16_t function;
        const char* name;
        std::int64_t payload;
        std::int32_t size;
        std::size_t written;
    };
    // Size counts the name with its zero byte, the trailer and, only for PutData and Update, the
    // payload. So put data "eth0" gives 5 + 100 = 105. Indirect "x" gives a 2-byte name plus a
    // 6-byte trailer = 8 and writes 32 + 2 + 6 = 40. Status swaps the name for the 9-byte "No
    // error" text and adds 2, giving 11 and 43.
    const Case cases[] = {
        {"status carries its own text as name", GwSource::Status, 0, "ignored", 0, 11, 43},
        {"indirect with a one-letter name", GwSource::Indirect, 0, "x", 0, 8, 40},
        {"get data ignores the payload", GwSource::Direct, GwFunction::GetData, "eth0", 100, 5, 37},
        {"put data counts the payload", GwSource::Direct, GwFunction::PutData, "eth0", 100, 105,
         37},
        {"update counts the payload", GwSource::Direct, GwFunction::Update, "eth0", 16, 21, 37},
        {"reboot ignores the payload", GwSource::Direct, GwFunction::Reboot, "REBOOT", 9, 7, 39},
    };
    for (const Case& c : cases) {
        GatewayMessage message;
        message.Source = c.source;
        message.Function = c.function;
        message.FileName = c.name;
        std::uint8_t buffer[512];
        std::size_t written = 0;
        // written counts only the header bytes placed in the buffer; the payload is never written
        // here, so every "eth0" case writes 37.
        ASSERT_EQ(encodeHeader(message, c.payload, buffer, sizeof buffer, written), 0) << c.what;
        EXPECT_EQ(message.Size, c.size) << c.what;
        EXPECT_EQ(written, c.written) << c.what;
    }

    GatewayMessage status;
    status.Source = GwSource::Status;
    status.FileName = "anything";
    // Framing adds the two CRC bytes: 43 + 2 = 45.
    const Bytes wire = frame(status);
    EXPECT_EQ(wire.size(), 45u);
    // Bytes 32 to 39 hold the name field, which here is the status text and not the FileName that
    // was set.
    EXPECT_EQ(std::string(wire.begin() + 32, wire.begin() + 40), "No error");
}

TEST(MessageFormat, EncodingRefusesShortBuffersAndUncountableSizes) {
    GatewayMessage message = rebootRequest();
    // One byte short of the 32 fixed bytes. The 0xAA fill shows that a refusal writes nothing, and
    // written, preset to 99, comes back as 0.
    std::uint8_t buffer[31];
    std::memset(buffer, 0xAA, sizeof buffer);
    std::size_t written = 99;
    EXPECT_EQ(encodeHeader(message, 0, buffer, sizeof buffer, written), GwStatus::LessData);
    EXPECT_EQ(written, 0u);
    for (std::uint8_t byte : buffer)
        ASSERT_EQ(byte, 0xAA);
    // A null buffer is refused like a short one, even with a large stated size.
    EXPECT_EQ(encodeHeader(message, 0, nullptr, 512, written), GwStatus::LessData);

    std::uint8_t large[512];
    message.Function = GwFunction::Update;
    // Update adds the payload to the signed 32-bit Size. 7 + 0x7FFFFFFF does not fit, giving
    // TooLarge, while a negative payload length gives DataOutOfRange.
    EXPECT_EQ(encodeHeader(message, 0x7FFFFFFF, large, sizeof large, written), GwStatus::TooLarge);
    EXPECT_EQ(encodeHeader(message, -1, large, sizeof large, written), GwStatus::DataOutOfRange);
}

TEST(MessageFormat, EncodingIntoAShortBufferWritesOnlyWhatFits) {
    GatewayMessage message = rebootRequest();
    // 36 bytes hold the 32 fixed bytes but not the 7-byte name, which would need 39.
    std::uint8_t buffer[36];
    std::size_t written = 0;
    EXPECT_EQ(encodeHeader(message, 0, buffer, sizeof buffer, written), 0);
    EXPECT_EQ(written, 32u) << "the name does not fit and is left out whole";
    // Size still counts the name, even though it was not written.
    EXPECT_EQ(message.Size, 7);
}

TEST(MessageFormat, DecodingChecksLengthAndTheNamesZeroByte) {
    const Bytes wire = frame(rebootRequest());
    struct Case {
        const char* what;
        Bytes bytes;
        int status;
    };
    // 32 zero bytes stand in for the header and ID, followed by 259 letters and a zero; the next
    // vector does the same with 258, the longest name the decoder accepts.
    Bytes longName(32, 0);
    longName.insert(longName.end(), 259, 'n');
    longName.push_back(0);
    Bytes longestName(32, 0);
    longestName.insert(longestName.end(), 258, 'n');
    longestName.push_back(0);
    // Prefixes of a valid frame: under 32 bytes gives LessData, while from 32 on, a name whose
    // zero byte is not inside the data gives BadFormat.
    const Case cases[] = {
        {"31 bytes", Bytes(wire.begin(), wire.begin() + 31), GwStatus::LessData},
        {"no name byte at all", Bytes(wire.begin(), wire.begin() + 32), GwStatus::BadFormat},
        {"name cut before its zero byte", Bytes(wire.begin(), wire.begin() + 38),
         GwStatus::BadFormat},
        {"name with its zero byte", Bytes(wire.begin(), wire.begin() + 39), 0},
        {"259-character name", longName, GwStatus::BadFormat},
        {"258-character name", longestName, 0},
    };
    for (const Case& c : cases) {
        GatewayMessage message;
        std::size_t offset = 0;
        EXPECT_EQ(decodeHeader(message, c.bytes.data(), c.bytes.size(), offset), c.status)
            << c.what;
    }
    GatewayMessage message;
    std::size_t offset = 0;
    // A null pointer gives LessData, even with a nonzero length.
    EXPECT_EQ(decodeHeader(message, nullptr, 100, offset), GwStatus::LessData);
}

TEST(MessageFormat, DecodingReadsTheTrailerOfEachSourceKind) {
    GatewayMessage indirect;
    indirect.Source = GwSource::Indirect;
    indirect.Function = GwFunction::Update;
    indirect.FileName = "r";
    indirect.Address = 0x7F000001;
    indirect.Port = 6051;
    Bytes wire = frame(indirect);

    GatewayMessage decoded;
    std::size_t offset = 0;
    // For an Indirect source the trailer follows the name "r" and its zero, so the offset lands at
    // 32 + 2 + 6 = 40.
    ASSERT_EQ(decodeHeader(decoded, wire.data(), wire.size() - 2, offset), 0);
    EXPECT_EQ(decoded.Address, 0x7F000001u);
    EXPECT_EQ(decoded.Port, 6051);
    EXPECT_EQ(offset, 40u);

    // Without the trailer's bytes the address and port stay as they were.
    GatewayMessage partial;
    partial.Address = 1;
    partial.Port = 2;
    // 35 bytes reach one byte past the name, too few for the trailer; decoding still succeeds.
    ASSERT_EQ(decodeHeader(partial, wire.data(), 35, offset), 0);
    EXPECT_EQ(partial.Address, 1u);
    EXPECT_EQ(partial.Port, 2);

    GatewayMessage status;
    status.Source = GwSource::Status;
    status.Status = GwStatus::NotImplemented;
    wire = frame(status);
    GatewayMessage decodedStatus;
    ASSERT_EQ(decodeHeader(decodedStatus, wire.data(), wire.size() - 2, offset), 0);
    EXPECT_EQ(decodedStatus.Status, GwStatus::NotImplemented);
    // The decoder takes the status text carried in the name field as FileName.
    EXPECT_EQ(decodedStatus.FileName, "Requested class or function is not implemented");

    // A status message cut after its name reads as status 0.
    decodedStatus.Status = 9;
    // Dropping the CRC and two more bytes removes the status trailer. The preset 9 shows that
    // Status is overwritten, not kept the way Address and Port were.
    ASSERT_EQ(decodeHeader(decodedStatus, wire.data(), wire.size() - 4, offset), 0);
    EXPECT_EQ(decodedStatus.Status, 0);
}

TEST(MessageFormat, SetFileNameKeepsTheLastBackslashPiece) {
    struct Case {
        std::string path;
        std::string stored;
    };
    // The piece after the last backslash is kept and trailing backslashes are passed over.
    // Backslashes alone fall back to the default name, and forward slashes do not split. 259
    // characters are accepted, while 260 give an empty name.
    const Case cases[] = {
        {"C:\\gateway\\modMgr.cfg", "modMgr.cfg"},
        {"C:\\gateway\\", "gateway"},
        {"\\\\", "gwCfg_default_file"},
        {"etc/chat.dial", "etc/chat.dial"},
        {"plain", "plain"},
        {std::string(259, 'a'), std::string(259, 'a')},
        {std::string(260, 'a'), ""},
    };
    for (const Case& c : cases) {
        GatewayMessage message;
        // The preset shows that each call replaces the name, even with an empty one.
        message.FileName = "previous";
        EXPECT_EQ(setFileName(message, c.path), c.stored) << c.path;
        EXPECT_EQ(message.FileName, c.stored) << c.path;
    }

    TraceCapture trace;
    GatewayMessage message;
    // An empty path takes the default name and reports this on the error stream.
    EXPECT_EQ(setFileName(message, ""), "gwCfg_default_file");
    EXPECT_EQ(trace.err(), "Setting default file name because new name is NULL or 0 length\n");
}

TEST(MessageFormat, NameLookupsCoverTheirTablesAndSayUndefinedBeyond) {
    EXPECT_STREQ(statusName(0), "No error");
    EXPECT_STREQ(statusName(4), "Timout expired");
    EXPECT_STREQ(statusName(17), "Cannot redirect");
    EXPECT_STREQ(className(5), "RC (startup)");
    EXPECT_STREQ(className(8), "FireWall");
    EXPECT_STREQ(functionName(5), "Reboot");
    EXPECT_STREQ(sourceName(2), "Indirect");
    // Our own codes, far outside the gateway's table, have their texts too.
    EXPECT_STREQ(statusName(100), "Cancelled");
    EXPECT_STREQ(statusName(101), "The exchange took longer than its deadline");
    // Each value lies one past the last defined entry of its table, between or beyond the status
    // ranges, or at the largest 32-bit value.
    for (const char* undefined : {statusName(18), statusName(99), statusName(102), className(9),
                                  functionName(6), sourceName(3), statusName(0xFFFFFFFF)})
        EXPECT_STREQ(undefined, "Undefined");
}

TEST(MessageFormat, CopyingARecordCutsTheNameAt259Characters) {
    GatewayMessage original;
    original.FileName = std::string(300, 'x');
    original.Socket = 7;
    original.ID[19] = 1;
    // The copy constructor cuts the 300-character name to 259 and copies Socket and the last ID
    // byte unchanged.
    GatewayMessage copy(original);
    EXPECT_EQ(copy.FileName.size(), 259u);
    EXPECT_EQ(copy.Socket, 7);
    EXPECT_EQ(copy.ID[19], 1);

    // clear sets Socket to NoSocket rather than to zero, empties the name and zeroes the ID.
    copy.clear();
    EXPECT_EQ(copy.Socket, NoSocket);
    EXPECT_TRUE(copy.FileName.empty());
    EXPECT_EQ(copy.ID[19], 0);
}

TEST(MessageFormat, DumpWritesTheTraceBlock) {
    GatewayMessage message = rebootRequest();
    // Field prints in hex without a prefix, so 0x8201 shows as 8201; Address prints high byte
    // first as a dotted quad, so 0xC0A80001 gives 192.168.0.1.
    message.Field = 0x8201;
    message.Size = 7;
    message.isTCP = true;
    message.Address = 0xC0A80001;
    message.Port = 6051;
    TraceCapture trace;
    // The block goes to standard output between lines of 20 equal signs and ends with a blank
    // line.
    dumpMessage(message, "title");
    EXPECT_EQ(trace.out(), "====================\n"
                           "title\n"
                           "Class 1:System\n"
                           "Function 5:Reboot\n"
                           "Field 8201\n"
                           "Source 1:Direct\n"
                           "Size 7\n"
                           "isTCP Yes\n"
                           "ID 0x67 77 43 66 67 53 65 72 76 65 72 00 00 00 00 00 00 00 00 00 \n"
                           "FileName REBOOT\n"
                           "Address 192.168.0.1:6051\n"
                           "Status 0:No error\n"
                           "====================\n\n");
    EXPECT_TRUE(trace.err().empty());
}

TEST(BytePacking, WritesAndReadsStopAtTheBufferEdge) {
    std::uint8_t buffer[5] = {};
    BytePacker packer;
    // open rejects a null buffer or a zero size.
    EXPECT_FALSE(packer.open(nullptr, 5));
    EXPECT_FALSE(packer.open(buffer, 0));
    ASSERT_TRUE(packer.open(buffer, sizeof buffer));
    // Values are written most significant byte first, so 0x01020304 lands as 1, 2, 3, 4.
    packer.putU32(0x01020304);
    packer.putU16(0xAAAA); // does not fit: nothing written
    EXPECT_EQ(packer.written(), 4u);
    packer.putU8(0x05);
    // The buffer is full, so putBytes fails; the written count is how the unchecked putU16 and
    // putU8 show their effect.
    EXPECT_FALSE(packer.putBytes("x", 1));
    EXPECT_EQ(packer.written(), 5u);
    EXPECT_EQ(Bytes(buffer, buffer + 5), (Bytes{1, 2, 3, 4, 5}));

    ByteUnpacker reader;
    EXPECT_FALSE(reader.open(buffer, 0));
    ASSERT_TRUE(reader.open(buffer, sizeof buffer));
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0xDEADBEEF;
    // Reads are big-endian too: the first two bytes, 1 and 2, give 0x0102.
    ASSERT_TRUE(reader.getU16(u16));
    EXPECT_EQ(u16, 0x0102);
    // Only three bytes remain, so the 4-byte read fails and leaves both the target and the
    // position unchanged.
    EXPECT_FALSE(reader.getU32(u32));
    EXPECT_EQ(u32, 0xDEADBEEFu);
    EXPECT_EQ(reader.position(), 2u);
    EXPECT_EQ(reader.remaining(), 3u);
    std::int32_t negative = 0;
    std::uint8_t minusOne[4] = {0xFF, 0xFF, 0xFF, 0xFE};
    ASSERT_TRUE(reader.open(minusOne, 4));
    // FF FF FF FE read as a big-endian two's-complement value is -2.
    ASSERT_TRUE(reader.getI32(negative));
    EXPECT_EQ(negative, -2);

    // Reading out of the buffer into itself moves the bytes like memmove.
    std::uint8_t overlap[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(reader.open(overlap, sizeof overlap));
    // Copies bytes 0 to 3 onto positions 1 to 4 of the same array; a plain forward copy would
    // repeat the first byte throughout.
    ASSERT_TRUE(reader.getBytes(overlap + 1, 4));
    EXPECT_EQ(Bytes(overlap, overlap + 6), (Bytes{1, 1, 2, 3, 4, 6}));
}
