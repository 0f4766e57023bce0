// A program with one deliberate fault per argument, so the tests can show that a finding in a
// program they start reaches them as a failure (and is not lost to a swallowed stream or a
// suppression). Built only with the sanitizers.
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Volatile, so the optimiser keeps each fault.
volatile int sink;
volatile int pastTheEnd = 8;
void* volatile lastPointer;

int overflowHeap() {
    char* bytes = static_cast<char*>(std::malloc(8));
    std::memset(bytes, 1, 8);
    sink = bytes[pastTheEnd];
    std::free(bytes);
    return 0;
}

int leak() {
    lastPointer = std::malloc(64);
    lastPointer = nullptr;
    return 0;
}

int overflowSigned() {
    volatile int largest = 2147483647;
    sink = largest + 1;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string fault = argc > 1 ? argv[1] : "";
    if (fault == "heap-overflow") return overflowHeap();
    if (fault == "leak") return leak();
    if (fault == "signed-overflow") return overflowSigned();
    return fault.empty() ? 0 : 64;
}
