#pragma once

#include <string>

#include "update/BaudRate.h"
#include "update/DataXVR.h"

namespace kelmot {

/// A serial line: a `DataXVR` with a port name and a line speed, both taking effect at
/// the next open().
class SerialXVR : public DataXVR {
public:
    bool open() override = 0;
    void close() override = 0;
    int read(char* buffer, std::size_t count) override = 0;
    int write(const char* buffer, std::size_t count) override = 0;
    ~SerialXVR() override = default;
    /// Sends out everything written so far.
    virtual void flush() = 0;

    /// The device name, handed to the operating system unchanged.
    void setPortName(const std::string& name) { port = name; }
    const std::string& portName() const { return port; }
    void setBaudRate(BaudRate rate) { speed = rate; }
    BaudRate baudRate() const { return speed; }

private:
    std::string port;
    BaudRate speed = BaudRate::Baud9600;
};

} // namespace kelmot
