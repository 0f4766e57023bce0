#include "platform/Desktop.h"

namespace kelmot {
namespace Desktop {

bool available() {
    return true;
}

std::string advice() {
    return {};
}

} // namespace Desktop
} // namespace kelmot
