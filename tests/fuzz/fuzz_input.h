// Splits a fuzzer's input into a leading number and the rest.
#pragma once

#include <cstdint>
#include <cstring>

template <typename Number>
Number TakeLeadingNumber(const std::uint8_t*& data, std::size_t& size) {
    Number number{};
    if (size >= sizeof number) {
        std::memcpy(&number, data, sizeof number);
        data += sizeof number;
        size -= sizeof number;
    }
    return number;
}
