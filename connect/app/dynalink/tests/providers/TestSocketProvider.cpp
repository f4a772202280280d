// A socket provider for the binding's tests that lacks WSARecv.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::uintptr_t WSASocketA() { return 7; }
extern "C" __attribute__((visibility("default"))) int WSAGetOverlappedResult() { return 1; }
extern "C" __attribute__((visibility("default"))) int WSASend() { return 0; }
